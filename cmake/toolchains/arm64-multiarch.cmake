# The whole program and its tests for arm64, from Debian's multiarch libraries
# (libglut-dev:arm64 and the rest, in /usr/lib/aarch64-linux-gnu), found as the
# Debian package's cross build finds them. The programs run under qemu's
# user-mode emulator with the arm64 libraries installed beside this machine's
# own: -L / gives it the arm64 loader in /lib.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/)
