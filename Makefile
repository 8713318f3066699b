# The doors: `make run` builds and starts varnet, `make test` builds it and runs
# every test. Each first installs the Debian packages it lacks.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all run test build pictures bench install deb cross clean

all: build

# Configures (the test programs included) and builds everything into $(1).
compile = cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(2) >/dev/null && cmake --build $(1) -j $(JOBS)

build:
	@scripts/deps.sh run
	$(call compile,$(BUILD))

run: build
	$(BUILD)/varnet

# Every test, then all of them again in a build under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test:
	@scripts/deps.sh test
	$(call compile,$(BUILD))
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(call compile,$(BUILD)/sanitize,-DVARNET_SANITIZE=ON)
	@# Any sanitizer report ends its process with a failure; one that a test printed while passing (its output
	@# is all in ctest's log) fails the run too. No leak check at exit: Mesa unloads its driver first, and the
	@# driver's own blocks left at exit cannot be named then; a program may still check for leaks while it runs.
	ASAN_OPTIONS=halt_on_error=1:leak_check_at_exit=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ctest --test-dir $(BUILD)/sanitize --output-on-failure -j $(JOBS); status=$$?; \
	if grep -qE 'runtime error:|ERROR: (Address|Leak)Sanitizer' $(BUILD)/sanitize/Testing/Temporary/LastTest.log; then \
	  echo "sanitizer reports in $(BUILD)/sanitize/Testing/Temporary/LastTest.log" >&2; exit 1; fi; \
	exit $$status
	@# Last, so that its heavy builds and emulated runs never compete with the timing tests.
	JOBS=$(JOBS) scripts/cross.sh $(BUILD)/cross

# The computing code, its display-free tests and the state fingerprint, built for
# arm64, s390x and i386 (run under qemu-user) and with clang++; every fingerprint
# must equal the native g++ build's.
cross:
	@scripts/deps.sh cross
	JOBS=$(JOBS) scripts/cross.sh $(BUILD)/cross

pictures: build
	@scripts/deps.sh pictures
	scripts/pictures.sh $(BUILD) docs

bench: build
	@scripts/deps.sh bench
	scripts/bench.sh $(BUILD) docs $(ARGS)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

deb:
	@scripts/deps.sh deb
	scripts/deb.sh dist

clean:
	rm -rf $(BUILD) dist
