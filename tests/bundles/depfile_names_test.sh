#!/usr/bin/env bash
# Names that need escaping, each bundled with a dependency file that GNU make
# and Ninja then read back: the file must be the prerequisite they see, and
# with make a removed file must not stop the build. A name one of them cannot
# read back is written with a warning that says so; a path no dependency file
# can hold (a line break) is refused with nothing written. With the Windows
# program (under Wine) the paths use '\', and the tools read them on Linux.
#   depfile_names_test.sh QUILLBYTE
#   depfile_names_test.sh QUILLBYTE-CLI.EXE wine
set -uo pipefail
program=$1
windows=0
[[ ${2:-} == wine ]] && windows=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export WINEDEBUG=-all
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in ninja make; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done
run() {
  if ((windows)); then wine "$program" "$@"; else "$program" "$@"; fi
}

# The paths as the program names them, and as a tool read them: on Windows
# '\' and '/' are one separator.
same_paths() {
  if ((windows)); then [[ ${1//\\//} == "${2//\\//}" ]]; else [[ $1 == "$2" ]]; fi
}

# NAME, then which tool cannot read it back (none, make, ninja, both), then
# whether the case runs on Linux only (a name Windows does not allow).
cases=(
  'co:lon'      none  linux
  '100%'        none  any
  'a#b'         none  any
  '#first'      none  any
  'cost$5'      none  any
  '$$two'       none  any
  'sp ace'      none  any
  ' lead'       none  any
  'pct 50% #1 $x' none any
  'back\slash'  none  linux
  'back\ space' none  linux
  'end\'        ninja linux
  'back\#hash'  ninja linux
  'back\$dollar' ninja linux
  'star*'       ninja linux
  "quote'"      ninja any
  'amp&er'      ninja any
  'hat^'        ninja any
  'tick`'       ninja any
  'semi;colon'  both  any
  'pipe|'       both  linux
  'eq=ual'      make  any
  'arch(ive)'   make  any
)
k=0
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  name=${cases[i]} cannot=${cases[i + 1]} where=${cases[i + 2]}
  ((windows)) && [[ $where == linux ]] && continue
  k=$((k + 1))
  dir=case$k
  mkdir -p "$dir/in"
  printf 'x' > "$dir/in/$name"
  (cd "$dir" && run --bundle b -t x86_64-linux -m out.o -H out.h --depfile out.d in > out.txt 2> err.txt) ||
    { fail "[$name]: not bundled: $(cat "$dir/err.txt")"; continue; }
  if ((windows)); then file="in\\$name"; else file="in/$name"; fi
  # The warning names the path and the tools that cannot read it.
  case $cannot in
    none) [[ -s $dir/err.txt ]] && fail "[$name]: a warning for a name both tools read: $(cat "$dir/err.txt")" ;;
    make) grep -q "GNU make cannot read" "$dir/err.txt" || fail "[$name]: no warning for make: $(cat "$dir/err.txt")" ;;
    ninja) grep -q "Ninja cannot read" "$dir/err.txt" || fail "[$name]: no warning for Ninja: $(cat "$dir/err.txt")" ;;
    both) grep -q "GNU make and Ninja cannot read" "$dir/err.txt" ||
      fail "[$name]: no warning for make and Ninja: $(cat "$dir/err.txt")" ;;
  esac
  cp "$dir/out.d" "$dir/kept.d"

  if [[ $cannot != make && $cannot != both ]]; then
    printf 'out.o:\n\t@:$(info [$^])\n-include out.d\n' > "$dir/Makefile"
    seen=$(make -s -B -C "$dir" out.o 2>&1 | sed -n '1s/^\[\(.*\)\]$/\1/p')
    same_paths "$seen" "$file in" || fail "[$name]: make reads [$(make -s -B -C "$dir" out.o 2>&1)], not [$file in]"
    rm -f -- "$dir/in/$name"
    make -s -B -C "$dir" out.o > "$dir/make.txt" 2>&1 ||
      fail "[$name]: the removed file stops make: $(cat "$dir/make.txt")"
    printf 'x' > "$dir/in/$name"
  fi

  if [[ $cannot != ninja && $cannot != both ]]; then
    cp "$dir/kept.d" "$dir/out.d"
    printf 'rule r\n  command = touch out.o\n  depfile = out.d\n  deps = gcc\nbuild out.o: r\n' > "$dir/build.ninja"
    ninja -C "$dir" > "$dir/ninja.txt" 2>&1 || fail "[$name]: ninja: $(cat "$dir/ninja.txt")"
    seen=$(ninja -C "$dir" -t deps out.o | sed -n 's/^    //p')
    same_paths "$seen" "$file"$'\n'"in" || fail "[$name]: Ninja reads [$seen], not [$file in]"
  fi
done

# A line break in a path given (Linux: Windows names hold none): no
# dependency file can name it.
if ((!windows)); then
  mkdir -p "nl/line"$'\n'"break"
  printf 'x' > "nl/line"$'\n'"break/f.txt"
  (cd nl && run --bundle b -t x86_64-linux -m out.o -H out.h --depfile out.d "line"$'\n'"break" > out.txt 2> err.txt) &&
    fail "a path with a line break went into the dependency file: $(cat nl/out.d)"
  grep -q "'line\\\\x0Abreak.*no dependency file can name" nl/err.txt || fail "line break: $(cat nl/err.txt)"
  for written in out.o out.h out.d; do
    [[ -e nl/$written ]] && fail "line break: $written was written"
  done
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "GNU make and Ninja read back every name the dependency file holds"
