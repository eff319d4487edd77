#!/usr/bin/env bash
# The Windows command-line program under Wine refuses a bundle's entry that is
# no file on a disk once opened, with the messages of the POSIX program, and
# never waits on it. Wine lists a pipe (FIFO) or a link to a device in a
# folder as a plain file: only the opened handle's type tells, as when a file
# was replaced after the walk. Given by name, the walk itself refuses them.
#   not_a_file_wine_test.sh QUILLBYTE-CLI.EXE
set -uo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export WINEDEBUG=-all
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What stands at tree/odd | the path given | what the message must hold.
cases=(
  "fifo|tree|cannot read source 'tree\\odd': it is a pipe (FIFO) now, not a file; was it replaced while the bundle was being made?"
  "device|tree|cannot read source 'tree\\odd': it is a device now, not a file; was it replaced while the bundle was being made?"
  "fifo|tree/odd|cannot bundle 'tree/odd': it is a pipe (FIFO), not a file or folder"
  "device|tree/odd|cannot bundle 'tree/odd': it is a device, not a file or folder"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r kind given want <<<"$entry"
  what="$kind at tree/odd, $given given"
  rm -rf tree out && mkdir -p tree out
  printf 'first' > tree/a.txt
  case $kind in
    fifo) mkfifo tree/odd ;;
    device) ln -s /dev/null tree/odd ;;
  esac
  # A run that waits on the pipe is stopped, and counts as a failure.
  (cd out && timeout 120 wine "$exe" --bundle assets -t i386-windows "../$given" \
    > ../out.txt 2> ../err.txt < /dev/null)
  code=$?
  ((code == 124)) && fail "$what: the run waited until it was stopped"
  ((code == 1)) || fail "$what: exit $code, want 1 ($(tr -d '\r' < err.txt))"
  grep -qF -- "$want" <(tr -d '\r' < err.txt | sed 's#\.\.[\\/]##') ||
    fail "$what: the message was '$(tr -d '\r' < err.txt)'"
  [[ -z $(ls -A out) ]] || fail "$what: files were written: $(ls -A out)"
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the Windows program refuses what is no file once opened"
