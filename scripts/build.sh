#!/usr/bin/env bash
# Builds Quillbyte three times, with its tests: natively (core, command-line
# program, tests) into build/native, for 32-bit Windows (Quillbyte.exe,
# quillbyte-cli.exe, tests) into build/win and for x64 Windows (the same) into
# build/win64. `--only native|win|win64` (repeatable, first) builds only those
# folders, so that scripts/test.sh can test one while it builds the next;
# `--target T` (after them) builds only that target of each. The other
# arguments go to every CMake configuration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/common.sh

only=()
while [[ ${1:-} == --only ]]; do
  case ${2:-} in
    native | win | win64) only+=("$2") ;;
    *) echo "$(basename "$0"): --only takes native, win or win64, not '${2:-}'" >&2; exit 2 ;;
  esac
  shift 2
done
targets=()
while [[ ${1:-} == --target ]]; do
  targets+=(--target "${2:?--target needs a target name}")
  shift 2
done
((${#only[@]})) || only=(native win win64)
wanted() { [[ " ${only[*]} " == *" $1 "* ]]; }

# The tests are asked for every time, whatever an earlier configuration of the
# folders said.
if wanted native; then
  configure build/native -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUILLBYTE_TESTS=ON "$@"
  cmake --build build/native -j2 "${targets[@]}"
fi
if wanted win; then
  configure build/win -S . -B build/win -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DQUILLBYTE_TESTS=ON "$@"
  cmake --build build/win -j2 "${targets[@]}"
fi
if wanted win64; then
  configure build/win64 -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DQUILLBYTE_TESTS=ON "$@"
  cmake --build build/win64 -j2 "${targets[@]}"
fi
