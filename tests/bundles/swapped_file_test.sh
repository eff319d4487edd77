#!/usr/bin/env bash
# A bundle's file replaced between the walk and the reading (by a pipe, a
# link to a device, a folder) is refused at once with a message, and nothing
# is written: the opened file itself must be a regular file. The probe makes
# the swap right before the program opens the file.
#   swapped_file_test.sh QUILLBYTE SWAP_PROBE
set -uo pipefail
quillbyte=$1 probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# make_swap KIND: puts at "swap" what replaces the file.
make_swap() {
  rm -rf swap
  case $1 in
    fifo) mkfifo swap ;;
    device) ln -s /dev/null swap ;;
    folder) mkdir swap ;;
  esac
}

# KIND | what the message says | PATH given | the file swapped
cases=(
  "fifo|it is a pipe (FIFO) now, not a file|tree|tree/b.txt"
  "device|it is a device now, not a file|tree|tree/b.txt"
  "folder|it is a folder|tree|tree/b.txt"
  "fifo|it is a pipe (FIFO) now, not a file|tree/b.txt|tree/b.txt"
  "device|it is a device now, not a file|tree/b.txt|tree/b.txt"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r kind want given swapped <<< "$entry"
  rm -rf tree out && mkdir -p tree out
  printf 'first' > tree/a.txt
  printf 'second' > tree/b.txt
  make_swap "$kind"
  # A run that waits on the pipe is stopped, and counts as a failure.
  (cd out && LD_PRELOAD=$probe PROBE_SWAP_PATH=../$swapped PROBE_SWAP_WITH=../swap \
     timeout 60 "$quillbyte" --bundle assets -t x86_64-linux "../$given" > ../out.txt 2> ../err.txt < /dev/null)
  code=$?
  what="$kind over $swapped (PATH $given)"
  ((code == 124)) && fail "$what: the run waited until it was stopped"
  ((code == 1)) || fail "$what: exit $code, want 1 ($(cat err.txt))"
  grep -qF -- "cannot read source '../$swapped': $want" err.txt || fail "$what: the message was '$(cat err.txt)'"
  [[ -z $(ls -A out) ]] || fail "$what: files were written: $(ls -A out)"
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "files replaced after the walk are refused"
