#!/usr/bin/env bash
# How the command line is read: response files (@FILE) split as compilers
# split them, lists of paths one a line (--files-from), abbreviated long
# options, and the first and last lines of the help and version texts.
#   arguments_test.sh QUILLBYTE VERSION LICENSE BUG_ADDRESS
set -uo pipefail
quillbyte=$1 version=$2 license=$3 bug_address=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p tree "sub dir"
printf 't' > tree/t.txt
for name in "sp ace.txt" plain.txt "'q'.txt" " lead.txt" '@at.txt' '-dash.txt' 'x"y.txt'; do
  printf '%s' "$name" > "sub dir/$name"
done

# run FOLDER ARGS...: runs the program in a new FOLDER (beside tree/ and
# sub dir/), standard input from stdin.txt when there is one; leaves the
# exit status in FOLDER.status, the output in FOLDER.out and FOLDER.err.
run() {
  local folder=$1
  shift
  rm -rf "$folder" && mkdir "$folder"
  if [[ -f stdin.txt ]]; then
    (cd "$folder" && "$quillbyte" "$@" < ../stdin.txt > "../$folder.out" 2> "../$folder.err")
  else
    (cd "$folder" && "$quillbyte" "$@" < /dev/null > "../$folder.out" 2> "../$folder.err")
  fi
  echo $? > "$folder.status"
}

# same WHAT ARGS... :: ARGS...: both command lines succeed and write the same
# files, byte for byte, with the same report.
same() {
  local what=$1 given=() direct=()
  shift
  while [[ $1 != :: ]]; do given+=("$1") && shift; done
  shift
  direct=("$@")
  run given "${given[@]}"
  run direct "${direct[@]}"
  [[ $(cat direct.status) == 0 ]] || { fail "$what: the direct form failed: $(cat direct.err)"; return; }
  [[ $(cat given.status) == 0 ]] || { fail "$what: exit $(cat given.status): $(cat given.err)"; return; }
  diff -r given direct > /dev/null || fail "$what: other files than ${direct[*]}: $(ls given)"
  cmp -s given.out direct.out || fail "$what: report '$(cat given.out)', want '$(cat direct.out)'"
}

# expect WHAT WANT_CODE STDERR_TEXT ARGS...: the exit status and a text of
# the message.
expect() {
  local what=$1 want=$2 text=$3
  shift 3
  run failed "$@"
  [[ $(cat failed.status) == "$want" ]] ||
    fail "$what: exit $(cat failed.status), want $want ($(cat failed.err))"
  grep -qF -- "$text" failed.err || fail "$what: stderr '$(cat failed.err)' lacks '$text'"
}

# file NAME TEXT: writes TEXT with <NL>, <CR>, <TAB> and <BOM> made the bytes
# they name; every other byte stays as it is.
file() {
  local text=$2
  text=${text//<NL>/$'\n'} && text=${text//<CR>/$'\r'} && text=${text//<TAB>/$'\t'}
  text=${text//<BOM>/$'\xEF\xBB\xBF'}
  printf '%s' "$text" > "$1"
}

# Response files: white space separates, quotes group, a backslash takes the
# next character as it is, inside quotes too; nested files are read as well.
# Each reads as --prefix WANT ../tree.
bundle=(-q --bundle b -t x86_64-linux)
file in.rsp "'n e' ../tree"
while IFS='|' read -r content want; do
  file case.rsp "$content"
  same "@FILE holding [$content]" "${bundle[@]}" @../case.rsp :: "${bundle[@]}" --prefix "$want" ../tree
  grep -aqF "$want/t.txt" direct/b.o || fail "@FILE holding [$content]: the module lacks '$want/t.txt'"
done <<'CASES'
--prefix 'web site' ../tree|web site
--prefix "web site" ../tree|web site
--prefix web\ site ../tree|web site
--prefix "it's" ../tree|it's
--prefix 'say "hi"' ../tree|say "hi"
--prefix "say \"hi\"" ../tree|say "hi"
--prefix 'it\'s' ../tree|it's
--prefix 'x'"y"z ../tree|xyz
--prefix a\\b ../tree|a\b
<TAB>--prefix<CR><NL><NL>  web<TAB>../tree<CR><NL>|web
<BOM>--prefix web ../tree<NL>|web
--prefix @../in.rsp|n e
CASES
# An empty pair of quotes is an empty argument: the prefix is "" and the
# files keep their own names.
file case.rsp "--prefix '' ../tree"
same "@FILE holding ''" "${bundle[@]}" @../case.rsp :: "${bundle[@]}" --prefix "" ../tree

# A response file as Ninja writes it ($in quoted for the shell, '\'' for a
# quote) brings the same names as the command line.
mkdir ninja
cat > ninja/build.ninja <<NINJA
rule bundle
  command = "$quillbyte" -q --bundle b -t x86_64-linux @\$out.rsp
  rspfile = \$out.rsp
  rspfile_content = \$in
build b.o: bundle ../sub\$ dir/sp\$ ace.txt ../sub\$ dir/'q'.txt ../sub\$ dir/\$ lead.txt $
    ../sub\$ dir/x"y.txt ../tree
NINJA
if ! (cd ninja && ninja > ../ninja.log 2>&1); then
  fail "ninja: $(cat ninja.log) $(cat ninja/b.o.rsp 2> /dev/null)"
else
  run direct -q --bundle b -t x86_64-linux "../sub dir/sp ace.txt" "../sub dir/'q'.txt" \
    "../sub dir/ lead.txt" '../sub dir/x"y.txt' ../tree
  cmp -s ninja/b.o direct/b.o || fail "ninja's response file gave another bundle than the names"
fi

# Response files that cannot be read: each says which file and why, and the
# run writes nothing.
file self.rsp "-q @../self.rsp"
file loop1.rsp "@../loop2.rsp"
file loop2.rsp "-q @../loop1.rsp"
file open.rsp "--prefix 'web ../tree"
file open2.rsp '--prefix "web ../tree'
file trailing.rsp '--prefix web ../tree\'
while IFS='|' read -r arg code text; do
  expect "$arg" "$code" "$text" "${bundle[@]}" "$arg"
  [[ -z $(ls -A failed) ]] || fail "$arg: failed but wrote $(ls failed)"
done <<'CASES'
@../nothing.rsp|2|cannot read argument file '../nothing.rsp'
@../self.rsp|2|argument file '../self.rsp' names itself
@../loop1.rsp|2|argument file '../loop1.rsp' names itself
@../open.rsp|2|argument file '../open.rsp': a quote (') is not closed
@../open2.rsp|2|argument file '../open2.rsp': a quote (") is not closed
@../trailing.rsp|2|argument file '../trailing.rsp' ends in a backslash
CASES

# --files-from: one path a line exactly as it stands (spaces, quotes,
# backslashes, '@' and '-' kept), a CR before the line end and empty lines
# dropped; '-' reads the list from standard input.
while IFS='|' read -r content; do
  names=()
  file list.txt "$content"
  while IFS= read -r line || [[ -n $line ]]; do
    line=${line%$'\r'} && line=${line#$'\xEF\xBB\xBF'}
    [[ -n $line ]] && names+=("$line")
  done < list.txt
  same "--files-from [$content]" "${bundle[@]}" --prefix p --files-from ../list.txt :: \
    "${bundle[@]}" --prefix p -- "${names[@]}"
  grep -aqF "p/$(basename "${names[0]}")" direct/b.o || fail "--files-from [$content]: no ${names[0]} in the module"
  cp list.txt stdin.txt
  same "--files-from - [$content]" "${bundle[@]}" --prefix p --files-from - :: \
    "${bundle[@]}" --prefix p -- "${names[@]}"
  rm stdin.txt
done <<'CASES'
../sub dir/sp ace.txt<NL>../sub dir/plain.txt<NL>
<NL>../sub dir/sp ace.txt<CR><NL><CR><NL>../sub dir/plain.txt
<BOM>../sub dir/'q'.txt<NL>../sub dir/ lead.txt<NL>../sub dir/x"y.txt
../sub dir/@at.txt<NL>../sub dir/-dash.txt<NL>../tree
CASES
# Single files: each line is a SOURCE of its own.
file list.txt "../sub dir/sp ace.txt<NL>../sub dir/plain.txt<NL>"
same "--files-from with single files" -q -t x86_64-linux --files-from ../list.txt :: \
  -q -t x86_64-linux "../sub dir/sp ace.txt" "../sub dir/plain.txt"
[[ -f given/sp_ace_txt.o && -f given/plain_txt.o ]] || fail "--files-from with single files wrote $(ls given)"
while IFS='|' read -r args code text; do
  read -r -a words <<< "$args"
  printf '../tree\n' > stdin.txt
  expect "$args" "$code" "$text" "${words[@]}"
  rm stdin.txt
done <<'CASES'
--bundle b --files-from ../nothing.txt|2|cannot read the file list '../nothing.txt'
--bundle b --files-from - --files-from -|2|standard input ('-') can be read only once
-t x86_64-linux --files-from - -|2|standard input ('-') can be read only once
--bundle b --files-from|2|option '--files-from' needs a value
CASES

# Long options may be shortened to any prefix that names only one; an
# ambiguous one lists what it could be.
src=../tree/t.txt
while IFS='|' read -r short long; do
  read -r -a given <<< "$short"
  read -r -a direct <<< "$long"
  same "$short" "${given[@]}" "$src" :: "${direct[@]}" "$src"
done <<'CASES'
--ta x86_64-linux|--target x86_64-linux
--ta=x86_64-linux --mod=m.o --la=lab|--target=x86_64-linux --module=m.o --label=lab
-t x86_64-linux --no-sy --read --zero|-t x86_64-linux --no-sync --read-only --zero-terminate
-t x86_64-linux --end --head=h.h --al 64|-t x86_64-linux --end-symbol --header=h.h --align 64
CASES
options=$("$quillbyte" --help | grep -oE -- '^  (-[A-Za-z], |    )--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+')
for prefix in --no --s --e; do
  candidates=$(grep -- "^$prefix" <<< "$options" | sed "s/.*/'&'/" | tr '\n' ' ')
  [[ $(wc -w <<< "$candidates") -ge 2 ]] || { fail "help lists fewer than two options $prefix..."; continue; }
  expect "$prefix" 2 "option '$prefix' is ambiguous; possibilities: ${candidates% }" "$prefix" "$src"
done
# A whole name always means its own option, also where it begins another's
# name (--compress, --compress-level).
while read -r option value; do
  run whole "$option" ${value:+x} "$src"
  ! grep -qE "ambiguous|unknown option" whole.err || fail "$option: $(cat whole.err)"
done < <("$quillbyte" --help | grep -oE -- '^  (-[A-Za-z], |    )--[a-z][a-z-]*( [A-Z]+)?' |
  grep -oE -- '--[a-z-]+( [A-Z]+)?')
while IFS='|' read -r args text; do
  read -r -a words <<< "$args"
  expect "$args" 2 "$text" "${words[@]}"
done <<'CASES'
--read=yes ../tree/t.txt|option '--read-only' takes no value
--no-sy=1 ../tree/t.txt|option '--no-sync' takes no value
../tree/t.txt --lab|option '--label' needs a value
--bogus ../tree/t.txt|unknown option '--bogus'
--targets x86_64-linux ../tree/t.txt|unknown option '--targets'
CASES

# The help begins with the usage and ends with where bugs go; the version
# names the copyright holder and the license of LICENSE.
"$quillbyte" --help > help.txt || fail "--help failed"
[[ $(head -n 1 help.txt) == "Usage: quillbyte "* ]] || fail "--help begins '$(head -n 1 help.txt)'"
[[ $(tail -n 1 help.txt) == "Report bugs to <$bug_address>." ]] || fail "--help ends '$(tail -n 1 help.txt)'"
"$quillbyte" --version > version.txt || fail "--version failed"
holder=$(sed -n 's/^Copyright (c) //p' "$license")
[[ -n $holder ]] || fail "no copyright line in $license"
mapfile -t lines < version.txt
[[ ${lines[0]-} == "quillbyte $version" ]] || fail "--version begins '${lines[0]-}'"
[[ ${lines[1]-} == "Copyright (C) $holder" ]] || fail "--version's second line is '${lines[1]-}'"
grep -q "$(head -n 1 "$license")" version.txt || fail "--version names no '$(head -n 1 "$license")'"
grep -q "NO WARRANTY" version.txt || fail "--version says nothing of the warranty"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
