#!/bin/bash
# Cross-compiles the Windows executables into <build>/windows/: corvane.exe, corvane_mmx.exe,
# corvane_sse2.exe (32-bit), corvane_x64.exe and corvane_x64_v3.exe (64-bit), with clang targeting mingw-w64
# (the mingw-w64 run-time, libstdc++ and binutils). Clang was chosen while the search state was
# thread-local, which mingw-w64's GCC 12 emulates with a run-time call on every access; the
# search keeps no thread-local state now (each thread has its own worker record).
# Usage: tools/build-windows.sh [<build dir> [tools]]   (default: build)
#   tools: also corvane_tool for each flavour (corvane_tool_x64.exe, ...: bench under Wine).
#   JOBS: parallel compile jobs (default: all processors).
#   WINDOWS_CC=gcc builds with mingw-w64's GCC instead, into the same files.
# Installs mingw-w64 and clang through apt-get when run as root and they are missing.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=$build/windows
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
targets=()
[ "${2:-}" = tools ] && targets=(--target all windows_tools)
compiler=${WINDOWS_CC:-clang}
case $compiler in
clang) toolchain=mingw-w64-clang- ;;
gcc) toolchain=mingw-w64- ;;
*) echo "WINDOWS_CC must be clang or gcc, not $compiler" >&2; exit 2 ;;
esac

need=()
{ command -v i686-w64-mingw32-g++ >/dev/null && command -v x86_64-w64-mingw32-g++ >/dev/null; } ||
    need+=(mingw-w64)
[ "$compiler" = gcc ] || command -v clang++ >/dev/null || need+=(clang)
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        echo "installing: ${need[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${need[@]}" >/dev/null
    else
        echo "missing: ${need[*]} -- install with: sudo apt-get install ${need[*]}" >&2
        exit 1
    fi
fi

mkdir -p "$out"
for arch in i686 x86_64; do
    # One build directory per compiler: a CMake cache keeps the compiler it was made with.
    cmake -S "$root" -B "$out/$arch-$compiler" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain$arch.cmake" \
        -DCORVANE_WINDOWS_OUT="$out" >/dev/null
    cmake --build "$out/$arch-$compiler" -j "$jobs" "${targets[@]}"
done
ls "$out"/*.exe
