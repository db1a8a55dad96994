#!/bin/bash
# `make build`: the profile-guided release build in two passes.
#   tools/pgo-build.sh <build directory> <jobs>
# 1. <build>/pgo-train: the engine library instrumented, with a tool per flavour;
# 2. the training runs (tools/pgo-train.sh), again only when an instrumented program changed;
# 3. <build>: every target, compiled with the profiles.
# CORVANE_PGO=OFF in the environment builds without profiles, in one pass. CORVANE_NATIVE=OFF
# builds the 64-bit engine for any x86-64 processor rather than this machine's (cmake/native.cmake);
# both passes get the same setting, so that the profiles fit the code.
# CORVANE_CMAKE_ARGS: more configure arguments for both passes (the compiler, the tests off);
# CORVANE_TARGETS: the targets of the last pass (all by default).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=$2
data=$build/pgo-data
native=-DCORVANE_NATIVE=${CORVANE_NATIVE:-ON}
read -r -a extra <<<"${CORVANE_CMAKE_ARGS:-}"
final=()
[ -n "${CORVANE_TARGETS:-}" ] && read -r -a final <<<"--target $CORVANE_TARGETS"
if [ "${CORVANE_PGO:-USE}" = OFF ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_PGO=OFF "$native" "${extra[@]}" >/dev/null
    exec cmake --build "$build" -j "$jobs" "${final[@]}"
fi

train=$build/pgo-train
cmake -S "$root" -B "$train" -DCMAKE_BUILD_TYPE=Release -DCORVANE_PGO=GENERATE \
    -DCORVANE_PGO_DATA="$data" "$native" "${extra[@]}" >/dev/null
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
    -DCORVANE_PGO_DATA="$data" "$native" "${extra[@]}" >/dev/null
cmake --build "$build" -j "$jobs" "${final[@]}"
