#!/bin/bash
# The Windows executables under Wine: cross-builds them (tools/build-windows.sh), prepares a
# private Wine prefix once, checks the 32-bit flavours' instruction sets and runs the
# Wine* tests of corvane_tests against them.
# Usage: tools/wine-tests.sh <build dir>   (the Linux build that holds corvane_tests)
# Installs mingw-w64, clang and Wine through apt-get when run as root and they are missing. Where
# that cannot be done it prints one "SKIPPED:" line and exits with status 77 (ctest: skipped).
# Without a 64-bit Wine loader (Debian: wine64) that cannot be installed, only the 64-bit
# executable goes untested, with one "SKIPPED:" line.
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
        { [ "${WINDOWS_CC:-clang}" = gcc ] || command -v clang++ >/dev/null; } &&
        command -v wine >/dev/null && command -v wineserver >/dev/null &&
        # 32-bit programs need the 32-bit Wine loader.
        { [ -x /usr/lib/wine/wine ] || [ -x /usr/lib/i386-linux-gnu/wine/wine ] || command -v wine32 >/dev/null; }
}

if ! have_tools; then
    if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
        skip "mingw-w64, clang or Wine missing; as root: dpkg --add-architecture i386 && apt-get update && apt-get install mingw-w64 clang wine wine32 wine64"
    fi
    echo "installing: mingw-w64 clang wine wine32 wine64"
    export DEBIAN_FRONTEND=noninteractive
    { dpkg --add-architecture i386 && apt-get update -qq &&
        apt-get install -y -qq mingw-w64 clang wine wine32 wine64 >/dev/null; } ||
        skip "apt-get could not install mingw-w64, clang and Wine"
    have_tools || skip "mingw-w64, clang or Wine still missing after apt-get install"
fi

# 64-bit programs need Wine's 64-bit loader too: without it (wine and wine32 alone) the
# x64 executable fails with "Bad EXE format".
have_wine64() { [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null; }

win64=yes
if ! have_wine64; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        echo "installing: wine64"
        export DEBIAN_FRONTEND=noninteractive
        { apt-get update -qq && apt-get install -y -qq -o DPkg::Lock::Timeout=600 wine64 >/dev/null; } ||
            echo "apt-get could not install wine64"
    fi
    if ! have_wine64; then
        win64=no
        echo "SKIPPED: the 64-bit Windows build (corvane_x64.exe) not tested under Wine: no 64-bit" \
            "Wine loader; as root: apt-get install wine64" | tee "$out/skipped.txt"
    fi
fi

bash "$root/tools/build-windows.sh" "$build" >"$out/build.log" 2>&1 ||
    { cat "$out/build.log"; echo "FAILED: the Windows cross build"; exit 1; }

failures=0
# The flavours' own object code keeps to its instruction set on Windows too.
mapfile -t check_args <"$out/instruction-check-i686.txt"
bash "$root/tools/check-instructions.sh" "${check_args[@]}" || failures=$((failures + 1))

export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A prefix made before wine64 was installed is 32-bit and cannot run 64-bit programs (and
# a 64-bit one cannot be used without wine64): one of the wrong kind is made anew.
want_arch=win32
[ "$win64" = yes ] && want_arch=win64
prefix_arch() { sed -n 's/^#arch=//p' "$WINEPREFIX/system.reg" 2>/dev/null | head -n 1; }
if [ -f "$WINEPREFIX/system.reg" ] && [ "$(prefix_arch)" != "$want_arch" ]; then
    echo "re-creating the Wine prefix $WINEPREFIX: it is $(prefix_arch), $want_arch is needed"
    wineserver -k 2>/dev/null
    rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "initialising the Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"  # what an interrupted wineboot left
    WINEARCH=$want_arch timeout 600 wineboot -i >"$out/wineboot.log" 2>&1 ||
        { cat "$out/wineboot.log"; echo "FAILED: wineboot"; exit 1; }
    wineserver -w  # the registry files are written when the server ends
    [ "$(prefix_arch)" = "$want_arch" ] ||
        { echo "FAILED: wineboot made a $(prefix_arch) prefix, $want_arch was wanted"; exit 1; }
fi
# A server started here, not by a test's first Wine process, so that it holds none of the
# tests' pipes; it lingers between the tests' processes and is ended on the way out.
wineserver -p10
trap 'wineserver -k 2>/dev/null' EXIT

CORVANE_WINE=$(command -v wine) CORVANE_WINDOWS_DIR=$out CORVANE_WINE_WIN64=$win64 \
    "$build/corvane_tests" --gtest_filter='Wine*' || failures=$((failures + 1))
[ "$failures" -eq 0 ] || { echo "FAILED: Wine tests"; exit 1; }
