# Two set-up commands: `make run` builds and starts the engine, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps deps-test build run test test-slow check windows clean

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
	cd $(BUILD) && JOBS=$(JOBS) ctest --output-on-failure
	@cat $(BUILD)/windows/skipped.txt 2>/dev/null || true
	CHECKS_BUILD=$(abspath $(BUILD))/checks JOBS=$(JOBS) bash tools/checks-build.sh
	SANITIZE_BUILD=$(abspath $(BUILD))/sanitize JOBS=$(JOBS) bash tools/sanitize-check.sh
	TSAN_BUILD=$(abspath $(BUILD))/tsan JOBS=$(JOBS) bash tools/tsan-check.sh
	FUZZ_BUILD=$(abspath $(BUILD))/fuzz JOBS=$(JOBS) bash tools/fuzz-check.sh

# The quick check before a commit: unit and protocol tests, a shallow perft, the bench
# signature and the include layers.
check: build
	cd $(BUILD) && ctest --output-on-failure -L check -j 2
	@$(BUILD)/corvane_tool perft 5 </dev/null | grep -qx 'nodes 4865609' && echo "perft 5: 4865609 leaves" || { echo "perft 5: wrong leaf count"; exit 1; }

test-slow: build
	cd $(BUILD) && ctest --output-on-failure -L slow

# ---- Install and release packages ------------------------------------------------------------
# make install [PREFIX=/usr/local] [DESTDIR=]: the engine built for this machine as
#   $(PREFIX)/games/corvane (where Debian puts its chess engines), the man page corvane(6) and
#   the README and copyright note in $(PREFIX)/share/doc/corvane (tools/install.sh).
# make uninstall: removes what the last make install copied.
# make package: the .deb, the Linux tarball and the Windows zip in $(BUILD)/packages, built for
#   any x86-64 processor and for x86-64-v3 rather than for this machine (tools/package.sh).
# make test-package: makes the packages and tries each from an unpacked folder.
PREFIX ?= /usr/local
.PHONY: install uninstall package test-package

install: build
	@bash tools/install.sh install $(BUILD) "$(DESTDIR)" "$(PREFIX)"

uninstall:
	@bash tools/install.sh uninstall $(BUILD) "$(DESTDIR)"

package: deps
	@bash tools/package.sh $(BUILD) $(JOBS)

test-package: deps-test build
	cd $(BUILD) && JOBS=$(JOBS) ctest --output-on-failure -L package
# ---- end of install and release packages ------------------------------------------------------

# The Windows executables, cross-compiled into $(BUILD)/windows/.
windows:
	@bash tools/build-windows.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# ---- Testing frameworks: `make [-j] EXE=<path> [CXX=<compiler>]` (OpenBench's worker) -------
# Builds the native engine alone and copies it to <path>. With GCC (the default) the build is
# profile-guided as `make build`'s; another compiler builds in one pass without profiles (the
# profile flags are GCC's). Its own build directory per compiler under $(BUILD), without the
# tests and the 32-bit flavours, and no package installation. The compilers' temporary files
# go there too: nothing is written outside the source tree and <path>'s folder.
ifdef EXE
EXE_CXX := $(if $(filter command line environment,$(origin CXX)),$(CXX),g++)
EXE_BUILD := $(abspath $(BUILD))/exe-$(notdir $(EXE_CXX))
EXE_OTHER := $(shell $(EXE_CXX) -dM -E -x c++ /dev/null 2>/dev/null | grep -c -e __clang__ -e __INTEL)
EXE_PGO := $(if $(filter 0,$(EXE_OTHER)),$(or $(CORVANE_PGO),USE),OFF)
.DEFAULT_GOAL := exe
.PHONY: exe
exe:
	@mkdir -p $(EXE_BUILD)/tmp "$(dir $(abspath $(EXE)))"
	@TMPDIR=$(EXE_BUILD)/tmp CORVANE_PGO=$(EXE_PGO) CORVANE_TARGETS=corvane_x64 \
	    CORVANE_CMAKE_ARGS="-DCMAKE_CXX_COMPILER=$(EXE_CXX) -DCORVANE_TESTS=OFF" \
	    bash tools/pgo-build.sh $(EXE_BUILD) $(JOBS)
	cp $(EXE_BUILD)/corvane_x64 "$(abspath $(EXE))"
endif
# ---- end of the EXE= block ---------------------------------------------------------------
