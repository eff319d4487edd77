#!/usr/bin/env bash
# What embedding costs a build, side by side with objcopy in one run:
#  1. one call for a 1 KiB file, as quillbyte_embed() makes it (-q --no-sync,
#     with a header), against `objcopy -I binary`, in /dev/shm and in a
#     folder on disk: wall and CPU time per call, peak memory of one call;
#  2. a CMake project that embeds 2,000 files of 4 KiB with quillbyte_embed(),
#     against the same project with one objcopy custom command per file:
#     configure and build time, the steps Ninja runs after one file is
#     touched, and the peak memory of the largest process of the build.
#   bench/embed_bench.sh [BUILD_DIR]      (default build/native, a native build)
# Medians of several rounds, the order of the contenders rotated each round.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
quillbyte=$build/cli/quillbyte
calls=${QUILLBYTE_BENCH_CALLS:-300}
rounds=${QUILLBYTE_BENCH_ROUNDS:-5}
files=${QUILLBYTE_BENCH_FILES:-2000}
[[ -x $quillbyte ]] || { echo "embed_bench: build first (bash scripts/build.sh); no $quillbyte" >&2; exit 1; }
for tool in objcopy cmake ninja cc /usr/bin/time bc; do
  command -v "$tool" > /dev/null || { echo "embed_bench: needs $tool" >&2; exit 1; }
done
shm=$(mktemp -d /dev/shm/quillbyte-embed-bench.XXXXXX)
disk=$(mktemp -d "${QUILLBYTE_BENCH_DISK:-$root/build}/quillbyte-embed-bench.XXXXXX")
trap 'rm -rf "$shm" "$disk"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

# measure OUT COMMAND: appends "wall cpu" of one run of COMMAND (in seconds) to OUT.
measure() {
  local out=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$shm/time" "$@" > /dev/null 2> "$shm/stderr" ||
    { echo "embed_bench: failed: $* ($(cat "$shm/stderr"))" >&2; exit 1; }
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$shm/time" >> "$out"
}

# peak_kib COMMAND: the peak resident set of COMMAND's largest process, in KiB.
peak_kib() { /usr/bin/time -f '%M' -o "$shm/rss" "$@" > /dev/null 2>&1; tail -1 "$shm/rss"; }

# 1. One call per file.
echo "1. One call for a 1 KiB file ($calls calls a round, $rounds rounds, median per call)"
printf '  %-8s %-9s %12s %12s %14s %13s %12s\n' place tool "wall ms" "CPU ms" "wall ratio" "CPU ratio" "peak KiB"
for place in "$shm" "$disk"; do
  head -c 1024 /dev/urandom > "$place/data.bin"
  cat > "$place/calls.sh" <<EOF
cd '$place'
case \$1 in
  quillbyte) for ((i = 0; i < $calls; i++)); do '$quillbyte' -q --no-sync -t x86_64-linux -r --visibility hidden -l data -m data.o -H data.h data.bin; done ;;
  objcopy) for ((i = 0; i < $calls; i++)); do objcopy -I binary -O elf64-x86-64 -B i386:x86-64 data.bin objcopy.o; done ;;
esac
EOF
  rm -f "$shm"/round.*
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then order="quillbyte objcopy"; else order="objcopy quillbyte"; fi
    for tool in $order; do measure "$shm/round.$tool" bash "$place/calls.sh" "$tool"; done
  done
  declare -A wall cpu
  for tool in quillbyte objcopy; do
    wall[$tool]=$(awk '{print $1}' "$shm/round.$tool" | median)
    cpu[$tool]=$(awk '{print $2}' "$shm/round.$tool" | median)
  done
  name=tmpfs
  [[ $place == "$disk" ]] && name=disk
  q_peak=$(cd "$place" && peak_kib "$quillbyte" -q --no-sync -t x86_64-linux -r --visibility hidden -l data -m data.o -H data.h data.bin)
  o_peak=$(cd "$place" && peak_kib objcopy -I binary -O elf64-x86-64 -B i386:x86-64 data.bin objcopy.o)
  for tool in quillbyte objcopy; do
    peak=$q_peak
    [[ $tool == objcopy ]] && peak=$o_peak
    printf '  %-8s %-9s %12.2f %12.2f %14s %13s %12d\n' "$name" "$tool" \
      "$(echo "${wall[$tool]} * 1000 / $calls" | bc -l)" "$(echo "${cpu[$tool]} * 1000 / $calls" | bc -l)" \
      "$(ratio "${wall[$tool]}" "${wall[objcopy]}")" "$(ratio "${cpu[$tool]}" "${cpu[objcopy]}")" "$peak"
  done
done
echo "  (goal: quillbyte at most 1.00 x objcopy in both places)"

# 2. A project of many files.
echo "2. A CMake project embedding $files files of 4 KiB (Ninja, -j2; $rounds rounds, median)"
project=$disk/project
mkdir -p "$project/data"
for ((i = 0; i < files; i++)); do head -c 4096 /dev/urandom > "$project/data/f$i.bin"; done
echo 'int main(void) { return 0; }' > "$project/main.c"
cat > "$project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(embed_bench C)
file(GLOB inputs RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} data/*.bin)
add_executable(app main.c)
if(WAY STREQUAL "quillbyte")
  find_package(Quillbyte REQUIRED)
  quillbyte_embed(app FILES ${inputs})
else()
  # The usual objcopy rule: the data read-only, one object per file.
  foreach(input IN LISTS inputs)
    get_filename_component(name ${input} NAME_WE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
    add_custom_command(OUTPUT ${object}
      COMMAND objcopy -I binary -O elf64-x86-64 -B i386:x86-64
        --rename-section .data=.rodata,alloc,load,readonly,data,contents ${input} ${object}
      DEPENDS ${input}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      VERBATIM)
    target_sources(app PRIVATE ${object})
  endforeach()
endif()
EOF
prefix=$disk/prefix
cmake --install "$build" --prefix "$prefix" > /dev/null
rm -f "$shm"/project.*
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then order="quillbyte objcopy"; else order="objcopy quillbyte"; fi
  for way in $order; do
    rm -rf "$disk/build-$way"
    measure "$shm/project.$way.configure" cmake -S "$project" -B "$disk/build-$way" -G Ninja \
      -DWAY=$way -DCMAKE_PREFIX_PATH="$prefix"
    measure "$shm/project.$way.build" cmake --build "$disk/build-$way" -j2
  done
done
declare -A configure built
for way in quillbyte objcopy; do
  configure[$way]=$(awk '{print $1}' "$shm/project.$way.configure" | median)
  built[$way]=$(awk '{print $1}' "$shm/project.$way.build" | median)
done
# After one file is touched: the steps Ninja runs and how long they take.
declare -A steps touched peak
for way in quillbyte objcopy; do
  sleep 1
  touch "$project/data/f7.bin"
  start=$(date +%s.%N)
  cmake --build "$disk/build-$way" -j2 > "$shm/touch.$way"
  touched[$way]=$(echo "$(date +%s.%N) - $start" | bc -l)
  steps[$way]=$(grep -c '^\[' "$shm/touch.$way" || true)
  rm -rf "$disk/build-$way"
  cmake -S "$project" -B "$disk/build-$way" -G Ninja -DWAY=$way -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
  peak[$way]=$(peak_kib cmake --build "$disk/build-$way" -j2)
done
printf '  %-9s %13s %13s %12s %16s %14s %12s\n' way "configure s" "build s" "build ratio" "steps on touch" "touch build s" "peak KiB"
for way in quillbyte objcopy; do
  printf '  %-9s %13.2f %13.2f %12s %16s %14.3f %12d\n' "$way" "${configure[$way]}" "${built[$way]}" \
    "$(ratio "${built[$way]}" "${built[objcopy]}")" "${steps[$way]}" "${touched[$way]}" "${peak[$way]}"
done
echo "  (goal: quillbyte's build at most 1.00 x objcopy's; a touch runs one embed and the link)"
for way in quillbyte objcopy; do
  echo "  steps after a touch, $way:"
  sed 's/^/    /' "$shm/touch.$way"
done
