#!/usr/bin/env bash
# What a rebuild costs when a project bundles a large folder with
# quillbyte_add_resources() and builds with Ninja: the time of each step Ninja
# ran (the bundle, an archive if any, the link, from Ninja's own log) and the
# peak resident memory of the largest process, for
# - one file edited (new bytes): the bundle is made and the program linked;
# - one file touched but unchanged (a checkout, a switch of branches): the
#   bundle is made, its module keeps its bytes and time, nothing is linked;
# - nothing changed.
#   bench/rebuild_bench.sh [BUILD_DIR] [SIZE_MIB]
# BUILD_DIR is a Quillbyte build (default build/native), installed into a
# temporary prefix: give an older build's folder to compare with it. The data
# (SIZE_MIB, default 134, in files of 1 MiB) lies in /dev/shm, so that the disk
# does not decide.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build/native}
size_mib=${2:-134}
rounds=${QUILLBYTE_BENCH_ROUNDS:-3}
[[ -x $build_dir/cli/quillbyte ]] || { echo "bench: build first (bash scripts/build.sh); no $build_dir/cli/quillbyte" >&2; exit 1; }
for tool in /usr/bin/time cmake ninja cc; do
  command -v "$tool" > /dev/null || { echo "bench: needs $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
shm=$(mktemp -d /dev/shm/quillbyte-rebuild-bench.XXXXXX)
trap 'rm -rf "$shm"' EXIT
cmake --install "$build_dir" --prefix "$shm/prefix" > /dev/null

project=$shm/project
mkdir -p "$project/data"
for ((i = 0; i < size_mib; i++)); do
  head -c 1048576 /dev/urandom > "$project/data/part$i.bin"
done
cat > "$project/CMakeLists.txt" << 'EOF'
cmake_minimum_required(VERSION 3.20)
project(rebuild_bench C)
find_package(Quillbyte REQUIRED)
quillbyte_add_resources(assets DIRECTORY data)
add_executable(app main.c)
target_link_libraries(app PRIVATE assets)
EOF
cat > "$project/main.c" << 'EOF'
#include <stdio.h>
#include "assets.h"
int main(void) {
  printf("%lu files\n", (unsigned long)assets_count());
  return 0;
}
EOF
build=$shm/build
cmake -S "$project" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$shm/prefix" > /dev/null
ninja -C "$build" > /dev/null

# rebuild: builds once; prints the seconds of each step from the lines Ninja
# added to its log (start and end in milliseconds, then the output) and the
# peak memory.
rebuild() {
  local lines memory
  lines=$(wc -l < "$build/.ninja_log")
  /usr/bin/time -f '%M' -o "$shm/memory" ninja -C "$build" > /dev/null
  memory=$(cat "$shm/memory")
  tail -n +"$((lines + 1))" "$build/.ninja_log" | awk -v memory="$memory" '
    { step = $4
      if (step ~ /\.(h|d)$/) next
      if (step ~ /assets\.o(bj)?$/) name = "bundle"
      else if (step ~ /\.a$|\.lib$/) name = "archive"
      else if (step ~ /(^|\/)app(\.exe)?$/) name = "link"
      else if (step ~ /\.o(bj)?$/) name = "compile"
      else name = step
      # A step with several outputs (or one named two ways) has a line for each.
      if ((name, $1, $2) in seen) next
      seen[name, $1, $2] = 1
      seconds[name] += ($2 - $1) / 1000 }
    END {
      line = ""
      for (name in seconds) line = line sprintf("%s %.2f s  ", name, seconds[name])
      if (line == "") line = "no step  "
      printf "%speak memory %.0f MiB\n", line, memory / 1024 }'
}

echo "Rebuilds of a bundle of $size_mib MiB ($size_mib files) with Ninja, $rounds rounds each:"
for case in edit touch nothing; do
  for ((r = 1; r <= rounds; r++)); do
    file=$project/data/part$((r % size_mib)).bin
    case $case in
      edit) printf '%08d' "$r$RANDOM" | dd of="$file" bs=1 seek=0 conv=notrunc status=none ;;
      touch) touch "$file" ;;
      nothing) ;;
    esac
    printf '  %-8s %s\n' "$case" "$(rebuild)"
  done
done
