#!/usr/bin/env bash
# Speed and memory of bundles, measured side by side with their peers in one
# run, in /dev/shm so that the disk does not decide:
# - 10,000 files of 4 KiB in one bundle against cat of the same files into
#   one file, and against the generated-array approach (xxd -i of every file
#   into one C file compiled with gcc -O2);
# - one bundle holding a 1 GiB file against cp of that file;
# - peak resident memory of those runs and of bundles of 1,000 and 100,000
#   empty files (the memory for the index hardly grows with the count).
#   bench/bundle_bench.sh [QUILLBYTE] [SIZE_MIB]
# Speed: the median of several rounds, the order of the contenders rotated
# from round to round; the generated arrays, which take minutes, once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillbyte=${1:-$root/build/native/cli/quillbyte}
size_mib=${2:-1024}
rounds=${QUILLBYTE_BENCH_ROUNDS:-5}
[[ -x $quillbyte ]] || { echo "bench: build first (bash scripts/build.sh); no $quillbyte" >&2; exit 1; }
for tool in /usr/bin/time xxd gcc bc; do
  command -v "$tool" > /dev/null || { echo "bench: needs $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
shm=$(mktemp -d /dev/shm/quillbyte-bundle-bench.XXXXXX)
trap 'rm -rf "$shm"' EXIT
cd "$shm"

# seconds COMMAND: wall time of one run of a shell command.
seconds() {
  local start end
  start=$(date +%s.%N)
  bash -c "$1" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# compare LABEL NAME1 "CMD1" NAME2 "CMD2" ...: the median seconds of each
# command, and each one's ratio to the first. Outputs are removed before
# every run. Sets the global array medians.
compare() {
  local label=$1
  shift
  local -a names=() commands=()
  while (($#)); do names+=("$1"); commands+=("$2"); shift 2; done
  local n=${#names[@]} k j r
  local -a times=()
  for ((k = 0; k < n; k++)); do times[k]=; eval "${commands[k]}" > /dev/null; done
  for ((r = 0; r < rounds; r++)); do
    for ((j = 0; j < n; j++)); do
      k=$(((j + r) % n))
      rm -rf out.*
      times[k]+="$(seconds "${commands[k]}") "
    done
  done
  medians=()
  printf '%s\n' "$label"
  for ((k = 0; k < n; k++)); do
    medians[k]=$(tr ' ' '\n' <<< "${times[k]}" | grep . | median)
    printf '  %-40s %8.3f s   ratio to %s: %.2f\n' "${names[k]}" "${medians[k]}" "${names[0]}" \
      "$(echo "${medians[k]} / ${medians[0]}" | bc -l)"
  done
  rm -rf out.*
}

# peak LABEL COMMAND: the peak resident set of one run.
peak() {
  /usr/bin/time -f '%M' -o rss bash -c "exec $2" > /dev/null 2> err ||
    { echo "  $1: failed: $(cat err)"; return; }
  printf '  %-44s %6.1f MiB peak resident\n' "$1" "$(echo "$(tail -1 rss) / 1024" | bc -l)"
  rm -rf out.*
}

# A tree of count files of size bytes each, 100 to a folder.
make_tree() {  # folder count size
  local folder=$1 count=$2 size=$3
  python3 - "$folder" "$count" "$size" <<'EOF'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(count):
    sub = os.path.join(folder, "d%04d" % (i // 100))
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, "file-%06d.bin" % i), "wb") as f:
        f.write(os.urandom(size))
EOF
}

q="'$quillbyte'"
echo "quillbyte: $quillbyte; $rounds rounds, median, order rotated; in $shm (tmpfs); --no-sync"
make_tree small 10000 4096
find small -type f | LC_ALL=C sort > small.list

compare "10,000 files of 4 KiB (goal: quillbyte at most 2 x cat)" \
  "cat of every file into one" "xargs -d '\\n' cat < small.list > out.cat" \
  "quillbyte --bundle (x86_64-linux)" "$q --bundle out -t x86_64-linux --no-sync -q -m out.o -H out.h small"
bundle_seconds=${medians[1]}
cat_seconds=${medians[0]}

# The generated-array approach: one C file of every file's xxd -i array,
# compiled once (the most favourable way for it: one compiler run).
echo "Generated arrays (xxd -i of the same files into one C file, gcc -O2 -c), one run:"
xxd_seconds=$(seconds "while IFS= read -r f; do xxd -i \"\$f\"; done < small.list > out.arrays.c")
/usr/bin/time -f '%e %M' -o gcc.time gcc -O2 -c out.arrays.c -o out.arrays.o
read -r gcc_seconds gcc_kib < gcc.time
arrays_seconds=$(echo "$xxd_seconds + $gcc_seconds" | bc -l)
printf '  %-40s %8.3f s\n' "xxd -i" "$xxd_seconds"
printf '  %-40s %8.3f s, %.1f MiB peak resident\n' "gcc -O2 -c ($(($(stat -c %s out.arrays.c) / 1048576)) MiB of C)" \
  "$gcc_seconds" "$(echo "$gcc_kib / 1024" | bc -l)"
rm -f out.*
printf 'Ratios for 10,000 files of 4 KiB:\n'
printf '  quillbyte / cat:                  %6.2f  (goal: at most 2)\n' "$(echo "$bundle_seconds / $cat_seconds" | bc -l)"
printf '  (xxd -i + gcc -O2) / quillbyte:   %6.1f  (goal: at least 20)\n' "$(echo "$arrays_seconds / $bundle_seconds" | bc -l)"

mkdir big
head -c $((size_mib * 1048576)) /dev/urandom > big/data.bin
compare "One bundle holding a ${size_mib} MiB file (goal: quillbyte at most 1.2 x cp)" \
  "cp" "cp big/data.bin out.copy" \
  "quillbyte --bundle (x86_64-linux)" "$q --bundle out -t x86_64-linux --no-sync -q -m out.o -H out.h big"

make_tree empty1000 1000 0
make_tree empty100000 100000 0
echo "Memory (goal: at most 32 MiB, and hardly growing with the number of files)"
peak "10,000 files of 4 KiB" "$q --bundle out -t x86_64-linux --no-sync -q -m out.o -H out.h small"
peak "one ${size_mib} MiB file" "$q --bundle out -t x86_64-linux --no-sync -q -m out.o -H out.h big"
peak "1,000 empty files" "$q --bundle out -t x86_64-linux --no-sync -q -m out.o -H out.h empty1000"
peak "100,000 empty files" "$q --bundle out -t x86_64-linux --no-sync -q -m out.o -H out.h empty100000"
"$quillbyte" --bundle out -t x86_64-linux --no-sync -m out.o -H out.h empty100000 | head -1
