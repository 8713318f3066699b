# Build for WebAssembly with Debian's Emscripten; programs and tests run under
# Node.js. Only settings that Emscripten 3.1.6 (Debian 12), 3.1.69 (Debian 13)
# and 6.0.5 (testing) all have.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Every program is one .js file with its WebAssembly inside: a node with
# fetch (18 and later) cannot load a separate .wasm file that 3.1.6 asks for
# by URL. Files are the host's own (NODERAWFS), so the fingerprint writes its
# lines where the other builds write theirs. The runtime ends with main, so
# that the C library's buffers are flushed and the exit status is main's.
# The memory may grow past the first 16 MiB.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-sSINGLE_FILE=1 -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1")

# The node that runs the programs and lists the tests (PRE_TEST discovery),
# as qemu does for the cross builds.
find_program(VARNET_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VARNET_NODE})

# emcc runs its JavaScript optimizer under node when it links. Emscripten
# 3.1.6 finds the optimizer's modules (acorn) only through node's search path,
# which a node other than Debian's does not have, so the link is given it.
set(VARNET_NODE_PATH /usr/share/nodejs)
if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
  string(APPEND VARNET_NODE_PATH ":$ENV{NODE_PATH}")
endif()
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=${VARNET_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=${VARNET_NODE_PATH})
