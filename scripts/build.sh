#!/usr/bin/env bash
# Builds Quillbyte three times, with its tests: natively (core, command-line
# program, tests) into build/native, for 32-bit Windows (Quillbyte.exe,
# quillbyte-cli.exe, tests) into build/win and for x64 Windows (the same) into
# build/win64. Extra arguments go to every CMake configuration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/common.sh

# The tests are asked for every time, whatever an earlier configuration of the
# folders said.
configure build/native -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLBYTE_TESTS=ON "$@"
cmake --build build/native -j2
configure build/win -S . -B build/win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DQUILLBYTE_TESTS=ON "$@"
cmake --build build/win -j2
configure build/win64 -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DQUILLBYTE_TESTS=ON "$@"
cmake --build build/win64 -j2
