#!/bin/bash
# `make EXE=<path> [CXX=<compiler>]` as a testing framework's worker runs it: the engine lands
# at <path> and nothing else beside it, nothing is written outside the source tree (HOME and
# TMPDIR point at empty folders that must stay empty), the compiler asked for is the one used,
# and the engine's bench searches the pinned signature. Once with the default compiler (the
# profile-guided build), once with clang++ where it is installed.
#   tools/check-exe-build.sh <scratch folder inside the source tree>
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(realpath -m "$1")
want=$(tr -d '[:space:]' <"$root/bench-signature")
rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/bin"
status=0
fail() { echo "exe build: $*"; status=1; }

build_one() {  # <compiler or empty> <file name> <expected .comment text>
    local exe=$scratch/bin/$2
    local cxx=()
    [ -n "$1" ] && cxx=("CXX=$1")
    if ! HOME=$scratch/home TMPDIR=$scratch/tmp make -s -j -C "$root" EXE="$exe" "${cxx[@]}" \
        BUILD="$scratch/build" >"$scratch/$2.log" 2>&1; then
        tail -n 30 "$scratch/$2.log"
        fail "make EXE=$exe ${cxx[*]} failed"
        return
    fi
    [ -x "$exe" ] || { fail "no engine at $exe"; return; }
    readelf -p .comment "$exe" | grep -q "$3" || fail "$2 not compiled by $3"
    local got
    got=$("$exe" bench </dev/null | tail -n 1)
    [[ "$got" =~ ^$want\ nodes\ [0-9]+\ nps$ ]] || fail "$2 bench: '$got', want $want nodes"
}

build_one "" Corvane-gcc GCC
if command -v clang++ >/dev/null; then
    build_one clang++ Corvane-clang clang
else
    echo "exe build: clang++ not installed, only the default compiler tried"
fi
extra=$(cd "$scratch/bin" && ls | grep -v -x -e Corvane-gcc -e Corvane-clang || true)
[ -z "$extra" ] || fail "written beside the engine: $extra"
outside=$(find "$scratch/home" "$scratch/tmp" -mindepth 1 | head -n 5)
[ -z "$outside" ] || fail "written outside the source tree: $outside"
[ "$status" -eq 0 ] && echo "exe build: engines at EXE= with the bench signature $want"
exit "$status"
