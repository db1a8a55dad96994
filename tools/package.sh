#!/bin/bash
# `make package`: the release packages in <build>/packages/:
#   corvane_<version>_amd64.deb, corvane-<version>-linux-x86_64.tar.gz, corvane-<version>-windows.zip
#   and SHA256SUMS
# 1. the two portable Linux engines, profile-guided like `make build`: <build>/release-x86-64
#    (any x86-64 processor) and <build>/release-x86-64-v3 (AVX2, BMI2, FMA), hardened as
#    packaged (CORVANE_RELEASE), each checked against bench-signature where this processor can run it;
# 2. the Windows executables (tools/build-windows.sh, into <build>/windows);
# 3. cpack over cmake/package, once per package.
#   tools/package.sh [<build dir> [<jobs>]]     (default: build, all processors)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
out=$build/packages
mkdir -p "$build"
bash "$root/tools/install-deps.sh" package

for arch in x86-64 x86-64-v3; do
    dir=$build/release-$arch
    echo "package: the engine for $arch"
    CORVANE_CMAKE_ARGS="-DCORVANE_ARCH=$arch -DCORVANE_RELEASE=ON -DCORVANE_X86_32=OFF" \
        CORVANE_TARGETS="corvane_x64 corvane_tool" \
        bash "$root/tools/pgo-build.sh" "$dir" "$jobs" >"$dir.log" 2>&1 ||
        { tail -n 40 "$dir.log"; echo "package: the $arch build failed (log: $dir.log)" >&2; exit 1; }
    if [ "$arch" = x86-64-v3 ] && ! grep -qw avx2 /proc/cpuinfo; then
        echo "package: bench signature of $arch not checked: this processor lacks AVX2"
        continue
    fi
    echo "package: $arch bench signature"
    bash "$root/tools/check-signature.sh" "$dir/corvane_tool" || exit 1
done

echo "package: the Windows executables"
JOBS=$jobs bash "$root/tools/build-windows.sh" "$build" >"$build/windows-build.log" 2>&1 ||
    { tail -n 40 "$build/windows-build.log"; echo "package: the Windows build failed" >&2; exit 1; }

# Windows gives each thread a copy of the thread-local data in a heap block aligned to 16 bytes
# (64-bit) or 8 (32-bit), whatever alignment the program asks for: an object file that asks for
# more gets aligned vector stores that fault at random (clang raises arrays to 32 bytes for AVX).
for arch in x86_64:4 i686:3; do
    objects=$(find "$build/windows/${arch%:*}-clang" -path '*/corvanewin_*' -name '*.obj' 2>/dev/null)
    [ -n "$objects" ] || { echo "package: no Windows objects in $build/windows/${arch%:*}-clang" >&2; exit 1; }
    # shellcheck disable=SC2086
    over=$(objdump -h $objects | awk -v max="${arch#*:}" '
        /file format/ { file = $1 }
        $2 ~ /^\.tls/ { split($NF, a, "\\*\\*"); if (a[2] + 0 > max) print file, $2, $NF }')
    [ -z "$over" ] || { echo "package: thread-local data aligned beyond what Windows gives:" >&2; echo "$over" >&2; exit 1; }
done

# A fresh staging project each time, so that nothing of an earlier release is packed.
rm -rf "$build/package" "$out"
cmake -S "$root/cmake/package" -B "$build/package" \
    -DCORVANE_LINUX_BASE="$build/release-x86-64/corvane_x64" \
    -DCORVANE_LINUX_V3="$build/release-x86-64-v3/corvane_x64" \
    -DCORVANE_WINDOWS_DIR="$build/windows" >"$build/package.log" 2>&1 ||
    { cat "$build/package.log"; exit 1; }
for generator in DEB TGZ ZIP; do
    (cd "$build/package" && cpack -G "$generator" -B "$out" >>"$build/package.log" 2>&1) ||
        { cat "$build/package.log"; echo "package: cpack -G $generator failed" >&2; exit 1; }
done
rm -rf "$out/_CPack_Packages"
# The checksums a download page shows beside the files.
(cd "$out" && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
ls -l "$out"
