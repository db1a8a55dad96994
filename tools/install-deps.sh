#!/bin/bash
# Installs what the build (and, with "test", the tests) need on a fresh Debian machine
# (as root), or says what to install when not root.
#   tools/install-deps.sh [build|test|package]
set -e
mode=${1:-build}
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# The 32-bit deliverables.
echo 'int main() {}' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null || need+=(g++-multilib)
if [ "$mode" = test ] || [ "$mode" = package ]; then
  # The manual page's check, and the packages: man, gzip, strip, dpkg-shlibdeps (dpkg-dev),
  # lintian, unzip and objdump (binutils) for their checks. cpack comes with cmake.
  command -v man >/dev/null || need+=(man-db)
  command -v gzip >/dev/null || need+=(gzip)
  command -v strip >/dev/null && command -v objdump >/dev/null || need+=(binutils)
fi
if [ "$mode" = package ]; then
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v lintian >/dev/null || need+=(lintian)
  command -v unzip >/dev/null || need+=(unzip)
fi
if [ "$mode" = test ]; then
  # The fuzz targets: clang with libFuzzer.
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    need+=(libclang-rt-14-dev)
  # The tablebase cross-checks: the fathom prober program, a reference only.
  command -v fathom >/dev/null || [ -x /usr/games/fathom ] || need+=(fathom)
fi
if [ ${#need[@]} -eq 0 ]; then exit 0; fi
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
else
  echo "missing: ${need[*]} -- install them with: sudo apt-get install ${need[*]}" >&2
  exit 1
fi
