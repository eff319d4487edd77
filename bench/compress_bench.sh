#!/usr/bin/env bash
# Compressed bundles, measured side by side with their peers in one run, in
# /dev/shm so that the disk does not decide:
# - a copy of /usr/include bundled with --compress gzip at levels 6 and 9
#   against gzip -r -k (one process, one file after another) and pigz -r -k
#   (every core) over a copy of the tree at the same level: seconds, the
#   ratio to gzip, and the bytes stored against the sum of gzip's files;
# - zlib against libdeflate on the same files (bench/compress_libs.c);
# - peak resident memory of compressing bundles of 1,000 and 100,000 small
#   files, and of the tree.
#   bench/compress_bench.sh [QUILLBYTE] [TREE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillbyte=${1:-$root/build/native/cli/quillbyte}
source_tree=${2:-/usr/include}
rounds=${QUILLBYTE_BENCH_ROUNDS:-3}
[[ -x $quillbyte ]] || { echo "bench: build first (bash scripts/build.sh); no $quillbyte" >&2; exit 1; }
for tool in /usr/bin/time gzip pigz gcc bc python3; do
  command -v "$tool" > /dev/null || { echo "bench: needs $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
shm=$(mktemp -d /dev/shm/quillbyte-compress-bench.XXXXXX)
trap 'rm -rf "$shm"' EXIT
cd "$shm"

seconds() {
  local start end
  start=$(date +%s.%N)
  bash -c "$1" > /dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# peak COMMAND: the most resident memory of one run, in KiB.
peak() { /usr/bin/time -f '%M' bash -c "$1 > /dev/null 2>&1" 2>&1 | tail -1; }

cp -r "$source_tree" tree
# Only files: links (some to nothing, some reaching a folder a second way)
# would be followed by one contender and not by another.
find tree -type l -delete
files=$(find tree -type f | wc -l)
bytes=$(find tree -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "tree: $source_tree, $files files, $bytes bytes; cores: $(nproc)"

for level in 6 9; do
  bundle="$quillbyte -q --no-sync --bundle inc -t x86_64-linux -C out --compress gzip --compress-level $level --compress-min-gain 0 tree"
  gzip_cmd="rm -rf g && cp -r tree g && gzip -r -k -$level g"
  pigz_cmd="rm -rf p && cp -r tree p && pigz -r -k -$level p"
  copy_cmd="rm -rf c && cp -r tree c"
  declare -a q=() g=() p=() c=()
  for ((r = 0; r < rounds; r++)); do
    rm -rf out && mkdir out
    q+=("$(seconds "$bundle")")
    g+=("$(seconds "$gzip_cmd")")
    p+=("$(seconds "$pigz_cmd")")
    c+=("$(seconds "$copy_cmd")")
  done
  tq=$(printf '%s\n' "${q[@]}" | median)
  tc=$(printf '%s\n' "${c[@]}" | median)
  # gzip and pigz also copy the tree first: the copy's time is taken off.
  tg=$(echo "$(printf '%s\n' "${g[@]}" | median) - $tc" | bc -l)
  tp=$(echo "$(printf '%s\n' "${p[@]}" | median) - $tc" | bc -l)
  stored=$("$quillbyte" --no-sync --bundle inc -t x86_64-linux -C out --compress gzip \
             --compress-level "$level" --compress-min-gain 0 tree |
           sed -n 's/^Compressed with gzip.* files, \([0-9]*\) bytes stored$/\1/p')
  gz_bytes=$(find g -name '*.gz' -printf '%s\n' | awk '{ s += $1 } END { print s }')
  printf 'level %d\n' "$level"
  printf '  quillbyte --compress gzip  %8.3f s   ratio to gzip -r: %.2f   %12d bytes stored\n' \
    "$tq" "$(echo "$tq / $tg" | bc -l)" "$stored"
  printf '  gzip -r -k -%d              %8.3f s                         %12d bytes in .gz files\n' \
    "$level" "$tg" "$gz_bytes"
  printf '  pigz -r -k -%d              %8.3f s   ratio to gzip -r: %.2f\n' \
    "$level" "$tp" "$(echo "$tp / $tg" | bc -l)"
  printf '  size: bundle / gzip files %.4f\n' "$(echo "$stored / $gz_bytes" | bc -l)"
  printf '  peak memory of the bundle: %d KiB\n' "$(peak "rm -rf out && mkdir out && $bundle")"
  rm -rf g p c
done

echo "zlib against libdeflate (whole files in memory), level 9 and 6:"
if gcc -O2 -o libs "$root/bench/compress_libs.c" -lz -ldeflate 2> libs.txt; then
  find tree -type f | ./libs 9 | sed 's/^/  /'
  find tree -type f | ./libs 6 | sed 's/^/  /'
else
  echo "  not built (libdeflate-dev missing?): $(cat libs.txt)"
fi

# Many small files: memory independent of their number.
python3 - << 'PY'
import os
for count in (1000, 100000):
    for i in range(count):
        folder = "small%d/%03d" % (count, i % 1000)
        os.makedirs(folder, exist_ok=True)
        with open("%s/%d.html" % (folder, i), "w") as f:
            f.write("<p>file %d</p>\n" % i * 8)
PY
for count in 1000 100000; do
  rm -rf out && mkdir out
  kib=$(peak "$quillbyte -q --no-sync --bundle small -t x86_64-linux -C out --compress gzip small$count")
  printf '%d small files, --compress gzip: peak memory %d KiB\n' "$count" "$kib"
done
