#!/usr/bin/env bash
# The options have one reference: the program's help and the manual page list
# the same ones, short and long forms alike, and the README keeps no option
# table of its own that could fall behind them.
#   options_doc_test.sh PROGRAM MANPAGE README
set -uo pipefail
program=$1 manpage=$2 readme=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# One option a line: "-x" and "--long" as the help's option column gives them.
help_options() {
  "$program" --help | grep -E '^  (-[A-Za-z], |    )--[a-z]' |
    grep -oE -- '^  (-[A-Za-z], )?[ ]*--[a-z][a-z-]*' | grep -oE -- '-{1,2}[A-Za-z][a-z-]*' | sort -u
}
# The same from the manual page's tagged paragraphs (.TP and its tag line).
man_options() {
  sed 's/\\-/-/g' "$manpage" | awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' |
    grep -oE -- '(^|[ ",])-{1,2}[A-Za-z][a-z-]*' | grep -oE -- '-{1,2}[A-Za-z][a-z-]*' | sort -u
}

have_help=$(help_options) || fail "$program --help failed"
have_man=$(man_options)
[[ -n $have_help && -n $have_man ]] || fail "no options read (help: ${#have_help}, manual: ${#have_man})"
only_help=$(comm -23 <(echo "$have_help") <(echo "$have_man"))
only_man=$(comm -13 <(echo "$have_help") <(echo "$have_man"))
[[ -z $only_help ]] || fail "in the help but not in the manual page: $(echo $only_help)"
[[ -z $only_man ]] || fail "in the manual page but not in the help: $(echo $only_man)"

table=$(grep -nE '^ +(-[A-Za-z], |    )--[a-z][a-z-]* ' "$readme")
[[ -z $table ]] || fail "README.md keeps its own option lines:"$'\n'"$table"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
