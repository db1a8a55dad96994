#!/bin/bash
# The Windows executables under Wine: cross-builds them (tools/build-windows.sh), prepares a
# private Wine prefix once, checks the 32-bit flavours' instruction sets and runs the
# Wine* tests of corvane_tests against them.
# Usage: tools/wine-tests.sh <build dir>   (the Linux build that holds corvane_tests)
# Installs mingw-w64 and Wine through apt-get when run as root and they are missing. Where
# that cannot be done it prints one "SKIPPED:" line and exits with status 77 (ctest: skipped).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=$build/windows
mkdir -p "$out"
rm -f "$out/skipped.txt"

skip() {
    echo "SKIPPED: Windows builds under Wine not tested: $*" | tee "$out/skipped.txt"
    exit 77
}

have_tools() {
    command -v i686-w64-mingw32-g++ >/dev/null && command -v x86_64-w64-mingw32-g++ >/dev/null &&
        command -v wine >/dev/null && command -v wineserver >/dev/null &&
        # 32-bit programs need the 32-bit Wine loader.
        { [ -x /usr/lib/wine/wine ] || [ -x /usr/lib/i386-linux-gnu/wine/wine ] || command -v wine32 >/dev/null; }
}

if ! have_tools; then
    if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
        skip "mingw-w64 or Wine missing; as root: dpkg --add-architecture i386 && apt-get update && apt-get install mingw-w64 wine wine32 wine64"
    fi
    echo "installing: mingw-w64 wine wine32 wine64"
    export DEBIAN_FRONTEND=noninteractive
    { dpkg --add-architecture i386 && apt-get update -qq &&
        apt-get install -y -qq mingw-w64 wine wine32 wine64 >/dev/null; } ||
        skip "apt-get could not install mingw-w64 and Wine"
    have_tools || skip "mingw-w64 or Wine still missing after apt-get install"
fi

bash "$root/tools/build-windows.sh" "$build" >"$out/build.log" 2>&1 ||
    { cat "$out/build.log"; echo "FAILED: the Windows cross build"; exit 1; }

failures=0
# The flavours' own object code keeps to its instruction set on Windows too.
mapfile -t check_args <"$out/instruction-check-i686.txt"
bash "$root/tools/check-instructions.sh" "${check_args[@]}" || failures=$((failures + 1))

export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "initialising the Wine prefix $WINEPREFIX"
    timeout 600 wineboot -i >"$out/wineboot.log" 2>&1 ||
        { cat "$out/wineboot.log"; echo "FAILED: wineboot"; exit 1; }
fi
# A server started here, not by a test's first Wine process, so that it holds none of the
# tests' pipes; it lingers between the tests' processes and is ended on the way out.
wineserver -p10
trap 'wineserver -k 2>/dev/null' EXIT

CORVANE_WINE=$(command -v wine) CORVANE_WINDOWS_DIR=$out \
    "$build/corvane_tests" --gtest_filter='Wine*' || failures=$((failures + 1))
[ "$failures" -eq 0 ] || { echo "FAILED: Wine tests"; exit 1; }
