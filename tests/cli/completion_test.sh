#!/usr/bin/env bash
# The bash completion as bash runs it on TAB: every long option the help
# lists, the targets the program lists after --target, file names elsewhere.
#   completion_test.sh QUILLBYTE COMPLETION-FILE
set -uo pipefail
program=$1 completion=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The completion asks the program the command line names, as an installed
# one is found: on the PATH.
mkdir bin
ln -s "$program" bin/quillbyte
PATH=$work/bin:$PATH
mkdir "data dir" && touch data.bin other.txt

# What the program itself says, one a line.
options=$(quillbyte --help | grep -oE -- '^  (-[A-Za-z], |    )--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+' | sort)
targets=$(quillbyte --list-targets | cut -d ' ' -f 1 | sort)
[[ $(wc -l <<< "$options") -ge 10 && $(wc -l <<< "$targets") -ge 10 ]] ||
  fail "the program lists $(wc -l <<< "$options") options and $(wc -l <<< "$targets") targets"

# shellcheck source=/dev/null
source "$completion" || fail "sourcing $completion failed"
function=$(complete -p quillbyte 2> /dev/null | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[[ -n $function ]] || { fail "$completion registers no function for quillbyte"; exit 1; }

# offered WORD...: what the completion offers for the last WORD, as bash
# splits a command line into words (COMP_WORDBREAKS makes '=' a word of its
# own), one a line, sorted.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" quillbyte "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort
}

# The words (',' between them; a trailing ',' is an empty word being
# completed) and what they offer: OPTIONS (every long option of the help),
# TARGETS:PREFIX (the listed targets that start with PREFIX), or the names
# themselves (',' between them). After "--target=" bash gives the "=" as the
# word, but readline replaces only what follows it.
while IFS='|' read -r words want; do
  IFS=, read -r -a line <<< "$words"
  [[ $words == *, ]] && line+=("")
  case $want in
    OPTIONS) want=$options ;;
    TARGETS:*) want=$(grep -- "^${want#TARGETS:}" <<< "$targets") ;;
    *) want=$(tr ',' '\n' <<< "$want" | sort) ;;
  esac
  have=$(offered "${line[@]}")
  [[ -n $want && $have == "$want" ]] ||
    fail "[$words]: offered"$'\n'"$have"$'\n'"want"$'\n'"$want"
done <<'CASES'
quillbyte,--ta|--target
quillbyte,--files-|--files-from
quillbyte,--|OPTIONS
quillbyte,-q,--|OPTIONS
quillbyte,--target,|TARGETS:
quillbyte,--target,x86|TARGETS:x86
quillbyte,-t,arm|TARGETS:arm
quillbyte,--target,=|TARGETS:
quillbyte,--target,=,|TARGETS:
quillbyte,--target,=,x86|TARGETS:x86
quillbyte,-q,da|data dir,data.bin
quillbyte,--target,x86_64-linux,o|other.txt
quillbyte,--files-from,d|data dir,data.bin
quillbyte,-C,d|data dir
quillbyte,@d|@data dir,@data.bin
CASES

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
