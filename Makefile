# The doors: `make run` builds and starts varnet, `make test` builds it and runs
# every test. Each first installs the Debian packages it lacks, and only those
# its own build uses.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all run test check builds build pictures bench install deb qa cross web win dist distcheck release clean

all: build

# Configures $(1) with the options $(2) (the cache keeps the rest) and builds
# the targets $(3), or everything. Where the cache has every option already,
# the configure step is left to the build, which runs it again only where a
# CMakeLists.txt changed: 1.5 s of make check's loop.
options = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNET_WERROR=ON $(2)
configured = for o in $(options); do o=$${o\#-D}; \
	grep -qx "$${o%%=*}:[A-Z]*=$${o\#*=}" $(1)/CMakeCache.txt 2>/dev/null || exit 1; done
compile = ( $(configured) ) || cmake -S . -B $(1) $(options) >/dev/null && \
	cmake --build $(1) -j $(JOBS) $(if $(3),--target $(3))

# The programs alone, varnet and its screen saver. A plain configuration
# leaves the test programs, the picture program and the benchmarks out; one
# that has them on keeps them, but only the programs are built.
build:
	@scripts/deps.sh run
	$(call compile,$(BUILD),,varnet varnet-saver)

run: build
	$(BUILD)/varnet

# Every test program, the picture program, the benchmarks and the page.
everything = -DBUILD_TESTING=ON -DVARNET_PICTURES=ON -DVARNET_BENCH=ON -DVARNET_WEB=ON

# ARCH=arm64 (say) on the command line builds for that processor: `make test`
# runs the tests under emulation, `make deb` cross-builds the package. An ARCH
# in the environment (kernel builds use one) is not ours, and this machine's
# own architecture is the native build.
arch = $(filter-out $(shell dpkg --print-architecture 2>/dev/null),$(if $(filter command line,$(origin ARCH)),$(ARCH)))

# Every test, then all of them again in a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the portable part built five more ways, and the
# timing tests with no other test beside them (scripts/test.sh says how the
# run is ordered, and how long each step took). With ARCH, everything built
# for that processor and every test run under qemu-user against this
# machine's X server: the sanitizers, memcheck, the benchmarks' limits and
# the package test stay with the native build.
test:
ifneq ($(arch),)
	@scripts/deps.sh test $(arch)
	$(call compile,$(BUILD)/$(arch),$(everything) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/$(arch)-multiarch.cmake)
	ctest --test-dir $(BUILD)/$(arch) --output-on-failure -j $(JOBS)
else
	@scripts/deps.sh test
	JOBS=$(JOBS) scripts/test.sh $(BUILD) $(everything)
endif

# The quick loop between edits: the build of make test (once built, only what
# changed), then the tests that need no X server, and one real start of the
# program in a window of its own that q ends with 113. No sanitizer, no
# portable builds, no browser, no compositor, no package and no timing test: make
# test has those.
check:
	@scripts/deps.sh test
	$(call compile,$(BUILD),$(everything))
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS) -LE 'x11|wayland|web|package|timing'
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -R '^Keys/CharacterKeyTest\.EndsTheProcessWithTheCharacterCode/q( |$$)'

# A contributor's own build, as docs/testing.md gives it (the test programs,
# warnings not errors), in each of CMake's four build types, with g++ and with
# clang++: all eight must build without a warning; two of them also run the
# tests that need no display.
builds:
	@scripts/deps.sh builds
	JOBS=$(JOBS) scripts/builds.sh $(BUILD)/builds

# The computing code, its display-free tests and the state fingerprint, built for
# arm64, s390x and i386 (run under qemu-user), for WebAssembly (run under
# Node.js) and with clang++; every fingerprint must equal the native g++ build's.
cross:
	@scripts/deps.sh cross
	JOBS=$(JOBS) scripts/cross.sh $(BUILD)/cross

# The page: varnet in one self-contained HTML file, dist/web/varnet.html,
# built with Emscripten and opened in the desktop's browser where there is one.
web:
	@scripts/deps.sh web
	JOBS=$(JOBS) scripts/web.sh --open $(BUILD)/web dist/web

# varnet for 64-bit Windows: dist/win/varnet.exe, one static program that needs
# no DLL beyond Windows' own, cross-built with mingw-w64 against freeglut
# built from this release's own source package, and beside it the zip and
# the MSI installer; make test runs them under Wine.
win:
	@scripts/deps.sh win
	JOBS=$(JOBS) scripts/win.sh $(BUILD)/win dist/win

pictures:
	@scripts/deps.sh pictures
	$(call compile,$(BUILD),-DVARNET_PICTURES=ON,varnet_pictures)
	scripts/pictures.sh $(BUILD) docs
	emcmake cmake -S src/web -B $(BUILD)/web -DVARNET_PICTURES=ON >/dev/null && \
	cmake --build $(BUILD)/web -j $(JOBS) --target varnet_pictures_page_html >/dev/null
	tools/pictures/page_shot.py $(BUILD)/web/varnet-pictures.html docs/page.png

# The benchmarks, the load test program for the load-control plot, the
# benchmark's page, which the browser's figures are taken on, and, where make
# win (or make test) built the Windows program in $(BUILD)/win, its frame
# bench, which runs under Wine beside the native figure.
bench:
	@scripts/deps.sh bench
	$(call compile,$(BUILD),-DVARNET_BENCH=ON -DBUILD_TESTING=ON,varnet_bench load_tests)
	emcmake cmake -S src/web -B $(BUILD)/web -DVARNET_BENCH=ON >/dev/null && \
	cmake --build $(BUILD)/web -j $(JOBS) --target varnet_bench_page_html
	if [ -f $(BUILD)/win/varnet/CMakeCache.txt ]; then \
	cmake --build $(BUILD)/win/varnet -j $(JOBS) --target varnet_frame_bench; fi
	scripts/bench.sh $(BUILD) docs $(ARGS)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

deb:
	@scripts/deps.sh deb $(arch)
	scripts/deb.sh dist $(arch)

# Debian's own QA on the source and binary packages, in roots made for it: lintian at
# every level, blhc, hardening-check, piuparts, reprotest and the package's autopkgtest.
qa:
	@scripts/deps.sh qa $(arch)
	scripts/qa.sh dist $(arch)

# The source tarball of the release commit, dist/varnet-VERSION.tar.gz: exactly
# the tracked files, the same bytes from any clone; refused while a tracked
# file has uncommitted changes. distcheck unpacks it in a new folder with no
# git above it and runs make test there.
dist:
	@scripts/deps.sh run
	scripts/dist.sh dist

distcheck: dist
	JOBS=$(JOBS) scripts/distcheck.sh dist/varnet-$(shell cmake -P cmake/version.cmake).tar.gz

# Every file of a release, built from the source tarball and checked as
# shipped, into dist/release/VERSION/ with RELEASE-NOTES.md and, once every
# check passed, SHA256SUMS (scripts/release.sh says what each file is).
release:
	@scripts/deps.sh test
	@scripts/deps.sh qa
	@scripts/deps.sh qa arm64
	JOBS=$(JOBS) scripts/release.sh dist/release

clean:
	rm -rf $(BUILD) dist
