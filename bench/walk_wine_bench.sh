#!/usr/bin/env bash
# The Windows command-line program's bundle of a folder tree under Wine, per
# file, against a plain FindFirstFileW walk of the same tree (bench/find_walk.c,
# built here with mingw-w64) that only lists it, and one that also opens and
# reads every file. Two trees of empty files: wide (folders of 100 files) and
# deep (a chain of folders with a few files on each level). Each time is the
# median of a few runs less the median of the same program on an empty folder
# (Wine's start), divided by the files.
#   bench/walk_wine_bench.sh [QUILLBYTE-CLI.EXE] [FILES]
# Runs inside tests/wine/session.sh (the prefix $QUILLBYTE_WINEPREFIX, else
# build/wineprefix) unless WINEPREFIX is set already.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:-$root/build/win/cli/quillbyte-cli.exe}")
files=${2:-5000}
rounds=${QUILLBYTE_BENCH_ROUNDS:-3}
[[ -f $exe ]] || { echo "bench: build first (bash scripts/build.sh); no $exe" >&2; exit 1; }
for tool in wine i686-w64-mingw32-gcc bc; do
  command -v "$tool" > /dev/null || { echo "bench: needs $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
if [[ -z ${WINEPREFIX:-} ]]; then
  export QUILLBYTE_WINEPREFIX=${QUILLBYTE_WINEPREFIX:-$root/build/wineprefix}
  exec bash "$root/tests/wine/session.sh" bash "$0" "$exe" "$files"
fi
export WINEDEBUG=-all
work=$(mktemp -d "${TMPDIR:-/tmp}/quillbyte-walk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
i686-w64-mingw32-gcc -O2 -municode -o find_walk.exe "$root/bench/find_walk.c"

# The trees: "wide" holds the files in folders of 100; "deep" is a chain of
# folders with 5 files on each level; "none" is an empty folder.
mkdir none wide deep
for ((f = 0; f < files; f += 100)); do
  mkdir "wide/folder$f"
  (cd "wide/folder$f" && touch $(seq -f 'file%g.txt' 1 $((files - f < 100 ? files - f : 100))))
done
path=deep
for ((f = 0; f < files; f += 5)); do
  path+=/d
  mkdir "$path"
  (cd "$path" && touch $(seq -f 'f%g' 1 $((files - f < 5 ? files - f : 5))))
done

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# run NAME TREE: the median seconds of one contender on one tree.
run() {
  local name=$1 tree=$2 r times=()
  for ((r = 0; r < rounds; r++)); do
    rm -f out.obj out.h
    case $name in
      list | read) times+=("$(seconds wine find_walk.exe "$name" "$tree")") ;;
      bundle) times+=("$(seconds wine "$exe" --bundle out -t i386-windows --no-sync -q -m out.obj -H out.h "$tree")") ;;
    esac
  done
  printf '%s\n' "${times[@]}" | median
}

wineserver -p > /dev/null 2>&1 || true
wine cmd /c exit < /dev/null > /dev/null 2>&1
echo "Walks of $files empty files under Wine, milliseconds per file (Wine's start left out):"
for tree in wide deep; do
  declare -A per=()
  for name in list read bundle; do
    base=$(run "$name" none)
    full=$(run "$name" "$tree")
    per[$name]=$(echo "($full - $base) * 1000 / $files" | bc -l)
  done
  printf '  %-5s FindFirstFileW list %6.3f   list+read %6.3f   quillbyte --bundle %6.3f   bundle / list+read %5.2f\n' \
    "$tree" "${per[list]}" "${per[read]}" "${per[bundle]}" "$(echo "${per[bundle]} / ${per[read]}" | bc -l)"
  unset per
done
