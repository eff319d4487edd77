#!/usr/bin/env bash
# Speed and memory of one assembly of a large file, measured side by side with
# cp of the same file and with objcopy's binary-to-object conversion.
#   bench/bench.sh [QUILLBYTE] [SIZE_MIB]
# Source and outputs live in /dev/shm, so the disk does not blur the numbers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillbyte=${1:-$root/build/native/cli/quillbyte}
size_mib=${2:-1024}
objcopy=$(command -v i686-w64-mingw32-objcopy || true)
runs=5
work=$(mktemp -d /dev/shm/quillbyte-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
[[ -x $quillbyte ]] || { echo "bench: build first (bash scripts/build.sh); no $quillbyte" >&2; exit 1; }

echo "source: ${size_mib} MiB of random bytes in $work"
head -c $((size_mib * 1048576)) /dev/urandom > "$work/source.bin"

# best_of NAME COMMAND...: the fastest of $runs runs, in seconds.
best_of() {
  local name=$1 best=
  shift
  for ((i = 0; i < runs; i++)); do
    rm -f "$work"/out.*
    local start end elapsed
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    elapsed=$(echo "$end - $start" | bc -l)
    if [[ -z $best ]] || (($(echo "$elapsed < $best" | bc -l))); then best=$elapsed; fi
  done
  printf '%-10s %8.3f s\n' "$name" "$best" >&2
  echo "$best"
}

t_cp=$(best_of cp cp "$work/source.bin" "$work/out.copy")
t_qb=$(best_of quillbyte "$quillbyte" -m out.obj -l data -C "$work" "$work/source.bin")
if [[ -n $objcopy ]]; then
  t_oc=$(best_of objcopy "$objcopy" -I binary -O pe-i386 -B i386 "$work/source.bin" "$work/out.o")
fi

printf 'quillbyte / cp      = %.2f   (goal: at most 1.20)\n' "$(echo "$t_qb / $t_cp" | bc -l)"
if [[ -n $objcopy ]]; then
  printf 'quillbyte / objcopy = %.2f   (goal: below 1.00)\n' "$(echo "$t_qb / $t_oc" | bc -l)"
fi

# Memory: the source is mapped, not copied, so the private (anonymous) memory
# stays small whatever the source's size; the mapped pages are the page cache's.
if [[ -x /usr/bin/time ]]; then
  /usr/bin/time -f '%M' -o "$work/rss" "$quillbyte" -m out.obj -l data -C "$work" "$work/source.bin" > /dev/null
  printf 'quillbyte peak resident set: %d MiB (source %d MiB, file-backed pages included)\n' \
    $(($(cat "$work/rss") / 1024)) "$size_mib"
fi
