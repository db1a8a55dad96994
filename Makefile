# Two set-up commands: `make run` builds and starts the engine, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps deps-test build run test test-slow windows clean

all: build

deps:
	@bash tools/install-deps.sh build

deps-test:
	@bash tools/install-deps.sh test

# The release build is profile-guided: an instrumented pass, its training runs, then the real
# build (tools/pgo-build.sh; CORVANE_PGO=OFF builds in one pass without profiles).
build: deps
	@bash tools/pgo-build.sh $(BUILD) $(JOBS)

run: build
	@$(BUILD)/corvane_x64

test: deps-test build
	cd $(BUILD) && ctest --output-on-failure
	@cat $(BUILD)/windows/skipped.txt 2>/dev/null || true
	SANITIZE_BUILD=$(abspath $(BUILD))/sanitize JOBS=$(JOBS) bash tools/sanitize-check.sh
	FUZZ_BUILD=$(abspath $(BUILD))/fuzz JOBS=$(JOBS) bash tools/fuzz-check.sh

test-slow: build
	cd $(BUILD) && ctest --output-on-failure -L slow

# The Windows executables, cross-compiled into $(BUILD)/windows/.
windows:
	@bash tools/build-windows.sh $(BUILD)

clean:
	rm -rf $(BUILD)
