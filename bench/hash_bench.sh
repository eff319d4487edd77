#!/usr/bin/env bash
# What recording digests and storing identical files once cost, measured side
# by side in one run, in /dev/shm so that the disk does not decide:
# - one bundle holding a 1 GiB file with --hash sha256 against sha256sum of
#   the file plus the plain bundle (goal: at most 1.1 x), and the plain
#   bundle against cp (goal: at most 1.2 x);
# - a copy of /usr/include (which holds files that repeat others): the bytes
#   of its files, those of its distinct files, and the bundle's object with
#   and without --hash sha256, with the time of each.
#   bench/hash_bench.sh [QUILLBYTE] [SIZE_MIB (0: no large file)]
# Speed: the median of several rounds, the order of the contenders rotated.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillbyte=${1:-$root/build/native/cli/quillbyte}
size_mib=${2:-1024}
rounds=${QUILLBYTE_BENCH_ROUNDS:-5}
[[ -x $quillbyte ]] || { echo "bench: build first (bash scripts/build.sh); no $quillbyte" >&2; exit 1; }
for tool in bc sha256sum; do
  command -v "$tool" > /dev/null || { echo "bench: needs $tool" >&2; exit 1; }
done
shm=$(mktemp -d /dev/shm/quillbyte-hash-bench.XXXXXX)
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
# command. Outputs (out.*) are removed before every run. Sets medians.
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
    printf '  %-44s %8.3f s\n' "${names[k]}" "${medians[k]}"
  done
  rm -rf out.*
}

ratio() { echo "$1 / ($2)" | bc -l; }
mib() { echo "$1 / 1048576" | bc -l; }

q="'$quillbyte'"
bundle="$q --bundle out -t x86_64-linux --no-sync -q -m out.o -H out.h"
echo "quillbyte: $quillbyte; $rounds rounds, median, order rotated; in $shm (tmpfs); --no-sync"
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//');" \
  "SHA instructions: $(grep -q -w sha_ni /proc/cpuinfo && echo yes || echo no)"

# A size of 0 leaves the large file out.
if ((size_mib > 0)); then
mkdir big
head -c $((size_mib * 1048576)) /dev/urandom > big/data.bin
compare "One bundle holding a ${size_mib} MiB file" \
  "cp" "cp big/data.bin out.copy" \
  "sha256sum" "sha256sum big/data.bin" \
  "quillbyte --bundle" "$bundle big" \
  "quillbyte --bundle --hash sha256" "$bundle --hash sha256 big"
cp_s=${medians[0]} sum_s=${medians[1]} plain_s=${medians[2]} hashed_s=${medians[3]}
printf '  %-44s %8.2f  (goal: at most 1.1)\n' "--hash sha256 / (sha256sum + plain bundle):" \
  "$(ratio "$hashed_s" "$sum_s + $plain_s")"
printf '  %-44s %8.2f  (goal: at most 1.2)\n' "plain bundle / cp:" "$(ratio "$plain_s" "$cp_s")"
printf '  %-44s %8.2f\n' "--hash sha256 / plain bundle:" "$(ratio "$hashed_s" "$plain_s")"
rm -rf big
fi

# Identical files in a real tree.
# Links copied as what they lead to: folders that links reach twice become
# copies of their own; links that lead nowhere are left out.
cp -rL /usr/include include 2> /dev/null || true
files=$(find include -type f | wc -l)
all=$(find include -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
distinct=$(find include -type f -print0 | xargs -0 sha256sum | sort -k1,1 -u | awk '{ print $2 }' |
  xargs -d '\n' stat -c %s | awk '{ s += $1 } END { print s + 0 }')
compare "A copy of /usr/include ($files files)" \
  "quillbyte --bundle" "$bundle include" \
  "quillbyte --bundle --hash sha256" "$bundle --hash sha256 include"
eval "$bundle include"
plain_size=$(stat -c %s out.o)
eval "$bundle --hash sha256 include"
hashed_size=$(stat -c %s out.o)
rm -f out.*
printf '  %-44s %8.1f MiB\n' "the files' bytes:" "$(mib "$all")" \
  "their distinct bytes:" "$(mib "$distinct")" \
  "the bundle's object:" "$(mib "$plain_size")" \
  "the bundle's object with --hash sha256:" "$(mib "$hashed_size")"
