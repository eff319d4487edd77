#!/usr/bin/env bash
# Builds Quillbyte twice: natively (core, command-line program, tests) into
# build/native, and for 32-bit Windows (Quillbyte.exe, quillbyte-cli.exe, tests)
# into build/win. Extra arguments go to both CMake configurations.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Configures quietly; shows CMake's whole output when it fails.
configure() {
  local folder=$1
  shift
  mkdir -p "$folder"
  if ! cmake "$@" > "$folder/configure.log" 2>&1; then
    cat "$folder/configure.log" >&2
    echo "build.sh: configuring $folder failed (output above)" >&2
    exit 1
  fi
}

configure build/native -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build/native -j2
configure build/win -S . -B build/win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake "$@"
cmake --build build/win -j2
