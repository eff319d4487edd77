#!/usr/bin/env bash
# The Windows command-line program under Wine writes the same files, byte for
# byte, as the native program, for every target and a few sets of options:
# the module, the C header, the NASM include where NASM assembles for the
# target, and the MASM include where the target has one.
#   same_bytes_test.sh QUILLBYTE-CLI.EXE NATIVE-QUILLBYTE
set -uo pipefail
exe=$1
native=$2
export WINEDEBUG=-all
[[ -x $native ]] || { echo "FAIL: no native program at $native (scripts/build.sh builds it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 5001 /dev/urandom > "$work/data.bin"
failures=0

# A section name of the format's kind.
section_for() {
  case $1 in
    coff) echo .rodata.assets ;;
    macho) echo __DATA,__assets ;;
    wasm) echo assets ;;
    *) echo .assets ;;
  esac
}

"$native" --list-targets > "$work/targets.txt" || { echo "FAIL: --list-targets"; exit 1; }
while read -r target format machine; do
  option_sets=("-a 16 -e -z" "-a 8192 -r --visibility hidden --section $(section_for "$format")"
               "-a 1 --no-size-symbol")
  [[ $target == i386-windows ]] && option_sets+=("--size-symbol --safeseh -e")
  for options in "${option_sets[@]}"; do
    read -ra args <<< "$options"
    args+=(-t "$target" -l blob -m blob.obj -H blob.h)
    [[ $machine == i386 || $machine == x86_64 ]] && [[ $format != wasm ]] && args+=(--nasm blob.nasm)
    rm -rf "$work/linux" "$work/windows"
    mkdir "$work/linux" "$work/windows"
    (cd "$work/linux" && "$native" -q "${args[@]}" ../data.bin) > "$work/linux.txt" 2>&1
    (cd "$work/windows" && wine "$exe" -q "${args[@]}" ../data.bin) > "$work/windows.txt" 2>&1
    if [[ -z $(ls -A "$work/linux") ]]; then
      echo "FAIL: $target $options: the native program wrote nothing: $(cat "$work/linux.txt")"
      failures=$((failures + 1))
    elif ! diff -r "$work/linux" "$work/windows" > "$work/diff.txt"; then
      echo "FAIL: $target $options: the files differ: $(cat "$work/diff.txt" "$work/windows.txt")"
      failures=$((failures + 1))
    fi
  done
done < "$work/targets.txt"

if ((failures > 0)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all targets: the same bytes from both programs"
