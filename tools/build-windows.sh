#!/bin/bash
# Cross-compiles the Windows executables with mingw-w64 into <build>/windows/:
# corvane.exe, corvane_mmx.exe, corvane_sse2.exe (32-bit) and corvane_x64.exe (64-bit).
# Usage: tools/build-windows.sh [<build dir>]   (default: build)
# Installs mingw-w64 through apt-get when run as root and it is missing.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=$build/windows
jobs=$(nproc 2>/dev/null || echo 2)

if ! command -v i686-w64-mingw32-g++ >/dev/null || ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        echo "installing: mingw-w64"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq mingw-w64 >/dev/null
    else
        echo "missing: mingw-w64 -- install it with: sudo apt-get install mingw-w64" >&2
        exit 1
    fi
fi

mkdir -p "$out"
for arch in i686 x86_64; do
    cmake -S "$root" -B "$out/$arch" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
        -DCORVANE_WINDOWS_OUT="$out" >/dev/null
    cmake --build "$out/$arch" -j "$jobs"
done
ls "$out"/*.exe
