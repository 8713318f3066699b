# The doors: `make run` builds and starts varnet, `make test` builds it and runs
# every test. Each first installs the Debian packages it lacks.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test build pictures bench clean

all: build

# Configures (the test programs included) and builds everything.
compile = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && cmake --build $(BUILD) -j $(JOBS)

build:
	@scripts/deps.sh run
	$(compile)

run: build
	$(BUILD)/varnet

test:
	@scripts/deps.sh test
	$(compile)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

pictures: build
	@scripts/deps.sh pictures
	scripts/pictures.sh $(BUILD)/varnet pictures

bench: build
	@scripts/deps.sh test
	cmake --build $(BUILD) --target varnet_bench
	tests/support/with-xvfb.sh $(BUILD)/varnet_bench

clean:
	rm -rf $(BUILD)
