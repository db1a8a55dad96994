#!/bin/bash
# `make build`: the profile-guided release build in two passes.
#   tools/pgo-build.sh <build directory> <jobs>
# 1. <build>/pgo-train: the engine library instrumented, with a tool per flavour;
# 2. the training runs (tools/pgo-train.sh), again only when an instrumented program changed;
# 3. <build>: every target, compiled with the profiles.
# CORVANE_PGO=OFF in the environment builds without profiles, in one pass. CORVANE_NATIVE=OFF
# builds the 64-bit engine for any x86-64 processor rather than this machine's (cmake/native.cmake);
# CORVANE_ARCH=x86-64 or x86-64-v3 builds it for that instruction-set level (the release builds);
# both passes get the same settings, so that the profiles fit the code. CORVANE_TARGETS (a
# space-separated list) builds only those targets in the last pass, and with
# CORVANE_X86_32=OFF the training skips the 32-bit flavours; CORVANE_RELEASE=ON builds the 64-bit
# programs as packaged (cmake/native.cmake).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=$2
data=$build/pgo-data
native=(-DCORVANE_NATIVE="${CORVANE_NATIVE:-ON}")
# The others only when given, so that a build directory keeps what it was configured with.
for setting in CORVANE_ARCH CORVANE_X86_32 CORVANE_RELEASE; do
    [ -z "${!setting+set}" ] || native+=("-D$setting=${!setting}")
done
final=()
for t in ${CORVANE_TARGETS:-}; do final+=(--target "$t"); done
if [ "${CORVANE_PGO:-USE}" = OFF ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_PGO=OFF "${native[@]}" >/dev/null
    exec cmake --build "$build" -j "$jobs" "${final[@]}"
fi

train=$build/pgo-train
cmake -S "$root" -B "$train" -DCMAKE_BUILD_TYPE=Release -DCORVANE_PGO=GENERATE \
    -DCORVANE_PGO_DATA="$data" "${native[@]}" >/dev/null
targets=(corvane_tool)
if grep -q '^CORVANE_HAVE_M32:INTERNAL=1' "$train/CMakeCache.txt"; then
    targets+=(corvane_tool_any corvane_tool_mmx corvane_tool_sse2)
fi
cmake --build "$train" -j "$jobs" --target "${targets[@]}" >"$train/build.log" 2>&1 ||
    { tail -n 40 "$train/build.log"; exit 1; }
stale=0
[ -e "$data/trained" ] || stale=1
for t in "${targets[@]}"; do
    if [ "$train/$t" -nt "$data/trained" ]; then stale=1; fi
done
if [ "$stale" = 1 ]; then
    echo "profile training: ${targets[*]}"
    bash "$root/tools/pgo-train.sh" "$train" "$data"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_PGO=USE \
    -DCORVANE_PGO_DATA="$data" "${native[@]}" >/dev/null
cmake --build "$build" -j "$jobs" "${final[@]}"
