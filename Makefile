# Two set-up commands: `make run` builds and starts the engine, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps deps-test build run test test-slow windows clean

all: build

deps:
	@bash tools/install-deps.sh build

deps-test:
	@bash tools/install-deps.sh test

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/corvane_x64

test: deps-test build
	cd $(BUILD) && ctest --output-on-failure
	@cat $(BUILD)/windows/skipped.txt 2>/dev/null || true
	SANITIZE_BUILD=$(abspath $(BUILD))/sanitize JOBS=$(JOBS) bash tools/sanitize-check.sh
	TSAN_BUILD=$(abspath $(BUILD))/tsan JOBS=$(JOBS) bash tools/tsan-check.sh
	FUZZ_BUILD=$(abspath $(BUILD))/fuzz JOBS=$(JOBS) bash tools/fuzz-check.sh

test-slow: build
	cd $(BUILD) && ctest --output-on-failure -L slow

# The Windows executables, cross-compiled into $(BUILD)/windows/.
windows:
	@bash tools/build-windows.sh $(BUILD)

clean:
	rm -rf $(BUILD)
