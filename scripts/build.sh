#!/usr/bin/env bash
# Builds Quillbyte twice: natively (core, command-line program, tests) into
# build/native, and for 32-bit Windows (Quillbyte.exe, quillbyte-cli.exe, tests)
# into build/win. Extra arguments go to both CMake configurations.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > /dev/null
cmake --build build/native -j2
cmake -S . -B build/win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake "$@" > /dev/null
cmake --build build/win -j2
