# The doors: `make run` builds and starts varnet, `make test` builds it and runs
# every test. Each first installs the Debian packages it lacks.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all run test build sanitize pictures bench install deb clean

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
	ctest --test-dir $(BUILD)/sanitize --output-on-failure -j $(JOBS)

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
