#!/usr/bin/env bash
# Speed and memory of assembling a large file, measured side by side with the
# peers in one run: cp of the same file (and cp followed by sync on a disk),
# and objcopy's binary-to-object conversion.
#   bench/bench.sh [QUILLBYTE] [SIZE_MIB]
# Speed: the median of several rounds, the order of the contenders rotated from
# round to round (a run right after another's large replace pays for freeing
# its pages). Memory: peak resident set of one run for each kind of source.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillbyte=${1:-$root/build/native/cli/quillbyte}
size_mib=${2:-1024}
rounds=${QUILLBYTE_BENCH_ROUNDS:-5}
objcopy=$(command -v objcopy || true)
shm=$(mktemp -d /dev/shm/quillbyte-bench.XXXXXX)
disk=$(mktemp -d "${QUILLBYTE_BENCH_DISK:-$root/build}/quillbyte-bench.XXXXXX")
trap 'rm -rf "$shm" "$disk"' EXIT
[[ -x $quillbyte ]] || { echo "bench: build first (bash scripts/build.sh); no $quillbyte" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "bench: needs /usr/bin/time (package time)" >&2; exit 1; }

echo "source: ${size_mib} MiB of random bytes; $rounds rounds, median, order rotated"
head -c $((size_mib * 1048576)) /dev/urandom > "$shm/source.bin"

# seconds COMMAND...: wall time of one run.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# compare LABEL FRESH|REPLACE DIR NAME1 "CMD1" NAME2 "CMD2" ...: median seconds of each
# command and the ratio of each to the first. FRESH removes the outputs before
# every run; REPLACE leaves the previous run's outputs for the next to replace.
compare() {
  local label=$1 mode=$2 dir=$3
  shift 3
  local -a names=() commands=()
  while (($#)); do names+=("$1"); commands+=("$2"); shift 2; done
  local n=${#names[@]}
  local -a times
  for ((k = 0; k < n; k++)); do times[k]=; done
  # Warm-up, so that REPLACE always has something to replace.
  for ((k = 0; k < n; k++)); do eval "${commands[k]}" > /dev/null; done
  for ((r = 0; r < rounds; r++)); do
    for ((j = 0; j < n; j++)); do
      local k=$(((j + r) % n))
      [[ $mode == FRESH ]] && rm -f "$dir"/out.*
      times[k]+="$(seconds bash -c "${commands[k]}") "
    done
  done
  local base
  base=$(tr ' ' '\n' <<< "${times[0]}" | grep . | median)
  printf '%s\n' "$label"
  for ((k = 0; k < n; k++)); do
    local t
    t=$(tr ' ' '\n' <<< "${times[k]}" | grep . | median)
    printf '  %-44s %7.3f s   ratio to %s: %.2f\n' "${names[k]}" "$t" "${names[0]}" \
      "$(echo "$t / $base" | bc -l)"
  done
  rm -f "$dir"/out.*
}

q="'$quillbyte'"
src="'$shm/source.bin'"
compare "Fresh write in /dev/shm (goal: quillbyte at most 1.20 x cp)" FRESH "$shm" \
  cp "cp $src '$shm/out.copy'" \
  "quillbyte (i386-windows, COFF)" "$q -m out.obj -l data -C '$shm' $src" \
  "quillbyte -t x86_64-linux (ELF)" "$q -t x86_64-linux -m out.o -l data -C '$shm' $src" \
  "quillbyte -t aarch64-macos (Mach-O)" "$q -t aarch64-macos -m out.mo -H out.h -l data -C '$shm' $src" \
  "quillbyte -t wasm32 (WebAssembly)" "$q -t wasm32 -m out.wasm -H out.h -l data -C '$shm' $src" \
  "quillbyte -t s390x-linux (ELF, big-endian)" "$q -t s390x-linux -m out.be -H out.h -l data -C '$shm' $src" \
  ${objcopy:+objcopy} ${objcopy:+"'$objcopy' -I binary -O elf64-x86-64 $src '$shm/out.elf'"}

compare "Replacing a ${size_mib} MiB file of the same name in /dev/shm (goal: at most 1.20 x cp)" REPLACE "$shm" \
  cp "cp $src '$shm/out.copy'" \
  "quillbyte (i386-windows, COFF)" "$q -m out.obj -l data -C '$shm' $src"

compare "Disk-backed folder $disk, data on the disk before the command ends" FRESH "$disk" \
  "cp + sync of the copy" "cp $src '$disk/out.copy' && sync '$disk/out.copy'" \
  "quillbyte" "$q -m out.obj -l data -C '$disk' $src"

# peak LABEL COMMAND: the peak resident set of one run, and its exit code.
peak() {
  local label=$1 command=$2 status=0
  /usr/bin/time -f '%M' -o "$shm/rss" bash -c "exec $command" > /dev/null 2> "$shm/err" || status=$?
  printf '  %-44s %5d MiB peak resident   (exit %d)\n' "$label" $(($(tail -1 "$shm/rss") / 1024)) "$status"
  rm -f "$shm"/out.* "$disk"/out.*
}
echo "Memory, ${size_mib} MiB source (goal: at most 16 MiB whatever the source)"
peak "file on the same file system" "$q -m out.obj -l data -C '$shm' $src"
peak "file on another file system" "$q -m out.obj -l data -C '$disk' $src"
peak "pipe" "$q -m out.obj -l data -C '$shm' /dev/stdin < <(cat $src)"
peak "ELF, same file system" "$q -t x86_64-linux -m out.o -l data -C '$shm' $src"
peak "Mach-O, same file system" "$q -t x86_64-macos -m out.mo -H out.h -l data -C '$shm' $src"
peak "WebAssembly, same file system" "$q -t wasm32 -m out.wasm -H out.h -l data -C '$shm' $src"
peak "big-endian ELF (s390x), same file system" "$q -t s390x-linux -m out.be -H out.h -l data -C '$shm' $src"
peak "endless source /dev/zero (refused at 4 GiB)" "$q -m out.obj -l data -C '$shm' /dev/zero"
grep -q 'too large' "$shm/err" || echo "  (the endless source was not refused as too large: $(cat "$shm/err"))"
