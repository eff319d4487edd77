#!/usr/bin/env bash
# The bundles' development mode: one running program sees a file edited,
# added and removed at its next call, from C (two source files, the folder
# named by the environment variable) and from C++ (the folder and a prefix
# compiled in, a compressed bundle), under AddressSanitizer, LeakSanitizer
# and UBSan, and under ThreadSanitizer; two threads read while a file is replaced; a file that differs
# from the embedded one is told once; a path never leaves the folder. A
# release build holds none of it and ignores the variable. With "wine", the
# C program for 32-bit Windows under Wine, through the Windows calls.
#   devmode_test.sh QUILLBYTE PROBE_DIR [wine]
set -uo pipefail
quillbyte=$1 probes=$2 system=${3:-native}
work=$(mktemp -d)
trap 'touch "$work/stop"; wait; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tools=(gcc g++ clang-14 clang++-14 nm)
[[ $system == wine ]] && tools=(i686-w64-mingw32-gcc-posix wine)
for tool in "${tools[@]}"; do
  command -v $tool > /dev/null || { echo "FAIL: '$tool' not found (scripts/deps.sh installs it)"; exit 1; }
done
if [[ $system == wine ]]; then
  export WINEDEBUG=-all
  [[ -n ${WINEPREFIX:-} ]] || export WINEPREFIX=${QUILLBYTE_WINEPREFIX:-$work/wineprefix}
fi

site=$work/site
mkdir -p "$site/img"
printf 'hello' > "$site/a.txt"
printf '<p>index</p>' > "$site/index.html"
printf 'PNG' > "$site/img/logo.png"
printf 'tttt' > "$site/t.txt"
printf 'secret' > "$work/outside.txt"

mkdir -p "$work/plain" "$work/packed"
if [[ $system == wine ]]; then
  "$quillbyte" --bundle site -q -t i386-windows -C "$work/plain" "$site" ||
    { echo "FAIL: the Windows bundle"; exit 1; }
  i686-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -pedantic -Werror -DQUILLBYTE_DEVELOPMENT \
    -I"$work/plain" "$probes/probe.c" "$probes/other.c" "$work/plain/site.obj" -static \
    -o "$work/probe.exe" > "$work/probe.log" 2>&1 || { echo "FAIL: $(cat "$work/probe.log")"; exit 1; }
else
"$quillbyte" --bundle site -q -t x86_64-linux -C "$work/plain" "$site" ||
  { echo "FAIL: the plain bundle"; exit 1; }
"$quillbyte" --bundle site -q -t x86_64-linux --compress gzip --compress-min-gain 0 --hash sha256 \
  -C "$work/packed" --prefix www "$site" || { echo "FAIL: the compressed bundle"; exit 1; }

strict=(-Wall -Wextra -pedantic -Werror)
sanitize=(-g -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1
build() {
  local output=$1
  shift
  "$@" -o "$work/$output" > "$work/$output.log" 2>&1 ||
    { fail "$output does not build: $(cat "$work/$output.log")"; return 1; }
}
build c-dev gcc -std=c99 "${strict[@]}" "${sanitize[@]}" -DQUILLBYTE_DEVELOPMENT -I"$work/plain" \
  "$probes/probe.c" "$probes/other.c" "$work/plain/site.o" -pthread
build c-tsan gcc -std=c99 -g -fsanitize=thread -DQUILLBYTE_DEVELOPMENT -I"$work/plain" \
  "$probes/probe.c" "$probes/other.c" "$work/plain/site.o" -pthread
build cpp-dev g++ -std=c++17 "${strict[@]}" "${sanitize[@]}" -Dsite_DEVELOPMENT_DIR="\"$site\"" \
  -Dsite_DEVELOPMENT_PREFIX='"www"' -I"$work/packed" "$probes/probe.cpp" "$work/packed/site.o" -pthread
build c-release gcc -std=c99 "${strict[@]}" "${sanitize[@]}" -I"$work/plain" \
  "$probes/probe.c" "$probes/other.c" "$work/plain/site.o" -pthread
# The mode's code is as quiet as the rest of the header, in every language
# version, under the warnings projects turn on.
for compiler in "gcc -std=c99" "gcc -std=c11" "clang-14 -std=c17" "g++ -std=c++11" \
                "g++ -std=c++14 -fno-exceptions -fno-rtti" "clang++-14 -std=c++17" "clang++-14 -std=c++20"; do
  language=c extra=()
  if [[ $compiler == *++* ]]; then
    language=c++ extra=(-Wold-style-cast -Wzero-as-null-pointer-constant)
  fi
  for definition in -DQUILLBYTE_DEVELOPMENT "-Dsite_DEVELOPMENT_DIR=\"$site\""; do
    # shellcheck disable=SC2086
    $compiler "${strict[@]}" -Wconversion -Wsign-conversion -Wshadow -Wcast-qual "${extra[@]}" \
      "$definition" -fsyntax-only -I"$work/plain" -include site.h -x $language /dev/null \
      > "$work/quiet.log" 2>&1 || fail "$compiler $definition: $(cat "$work/quiet.log")"
  done
done
# Without sanitizers (whose run time brings its own getenv and opendir), for
# the symbols: the release program has none of the mode's.
build nm-dev gcc -std=c99 -O0 -DQUILLBYTE_DEVELOPMENT -I"$work/plain" "$probes/probe.c" \
  "$probes/other.c" "$work/plain/site.o" -pthread
build nm-release gcc -std=c99 -O0 -I"$work/plain" "$probes/probe.c" "$probes/other.c" \
  "$work/plain/site.o" -pthread
mode_symbols='getenv|opendir|readdir|fopen|stat|pthread_mutex_lock|site_dev_|quillbyte_dev_'
[[ -n $(nm "$work/nm-dev" | grep -E "$mode_symbols") ]] || fail "the development build shows none of [$mode_symbols]"
found=$(nm "$work/nm-release" | grep -E "$mode_symbols")
[[ -z $found ]] || fail "the release build holds the development mode: $found"
fi

# media_type PATH: what the embedded files give the path's extension.
media_type() {
  case $1 in
    *.txt) echo "text/plain; charset=utf-8" ;;
    *.html) echo "text/html; charset=utf-8" ;;
    *.css | *.CSS) echo "text/css; charset=utf-8" ;;
    *.png) echo image/png ;;
    *) echo application/octet-stream ;;
  esac
}
# listing PREFIX [FOLDER]: what "list" prints for the files on disk now (under FOLDER).
listing() {
  local prefix=$1 under=${2:-} path
  (cd "$site" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) | while IFS= read -r path; do
    [[ $path == "$under"* ]] || continue
    printf '%s %s %s %s\n' "$prefix$path" "$(stat -c %s "$site/$path")" "$(media_type "$path")" \
      "$(head -c 60 "$site/$path")"
  done
}
embedded=$(listing "")

# ask COMMAND: the probe's reply, into $reply.
ask() {
  local line
  reply=""
  printf '%s\n' "$1" >&"${PROBE[1]}"
  while IFS= read -r -t 300 line <&"${PROBE[0]}"; do
    line=${line%$'\r'}
    [[ $line == end ]] && return 0
    reply+=$line$'\n'
  done
  fail "$name: no reply to '$1'"
  return 1
}
# expect COMMAND WANT: the reply is WANT.
expect() {
  ask "$1" || return
  [[ ${reply%$'\n'} == "$2" ]] || fail "$name: '$1' gave [${reply%$'\n'}], want [$2]"
}

# name | program | prefix of the stored paths | environment | what it serves
# | the folder as the program names it
cases=(
  "c|c-dev||QUILLBYTE_SITE_DIR=$site|folder|$site"
  "c++|cpp-dev|www/|QUILLBYTE_UNRELATED=1|folder|$site"
  "c, ThreadSanitizer|c-tsan||QUILLBYTE_SITE_DIR=$site|folder|$site"
  "empty variable|c-dev||QUILLBYTE_SITE_DIR=|embedded|"
  "release|c-release||QUILLBYTE_SITE_DIR=$site|embedded|"
)
[[ $system == wine ]] && cases=("windows|probe.exe||QUILLBYTE_SITE_DIR=Z:$site|folder|Z:$site")
for case in "${cases[@]}"; do
  IFS='|' read -r name program prefix environment serves shown <<< "$case"
  [[ -x $work/$program ]] || continue
  runner=()
  [[ $program == *.exe ]] && runner=(wine)
  printf 'hello' > "$site/a.txt"
  printf 'PNG' > "$site/img/logo.png"
  rm -rf "$site/new"
  rm -f "$work/stop"
  coproc PROBE { env "$environment" "${runner[@]}" "$work/$program" 2> "$work/$name.stderr"; }
  probe_pid=$PROBE_PID
  if [[ $serves == embedded ]]; then
    # Whatever the variable says, the program serves what it holds.
    want=$embedded
    expect list "$want"
    printf 'changed' > "$site/a.txt"
    expect list "$want"
    expect "find a.txt" "a.txt 5 text/plain; charset=utf-8 hello"
  else
    expect list "$(listing "$prefix")"
    [[ $program != cpp-dev ]] && expect other "4"
    # Edited twice, and asked for three times: told once.
    printf 'edited' > "$site/a.txt"
    expect "find ${prefix}a.txt" "${prefix}a.txt 6 text/plain; charset=utf-8 edited"
    printf 'edited again' > "$site/a.txt"
    expect "find ${prefix}a.txt" "${prefix}a.txt 12 text/plain; charset=utf-8 edited again"
    expect list "$(listing "$prefix")"
    # Added in a new folder: the type from the embedded files' extensions,
    # else from the program's table.
    mkdir -p "$site/new"
    printf 'new text' > "$site/new/b.txt"
    printf 'odd' > "$site/new/c.xyz"
    printf 'p {}' > "$site/new/d.CSS"
    expect count "7"
    [[ $program != cpp-dev ]] && expect other "7"
    expect "find ${prefix}new/b.txt" "${prefix}new/b.txt 8 text/plain; charset=utf-8 new text"
    expect "prefix ${prefix}new/" "$(listing "$prefix" new/)"
    expect list "$(listing "$prefix")"
    # Removed.
    rm "$site/img/logo.png"
    expect "find ${prefix}img/logo.png" "absent"
    expect "prefix ${prefix}img/" ""
    expect list "$(listing "$prefix")"
    printf 'PNG' > "$site/img/logo.png"
    expect "find ${prefix}img/logo.png" "${prefix}img/logo.png 3 image/png PNG"
    # Nothing outside the folder, however the path is spelled.
    for path in "${prefix}../outside.txt" "${prefix}img/../a.txt" "${prefix}./a.txt" "${prefix}a.txt/" \
                "${prefix}img//logo.png" "$prefix" "$shown/a.txt" "${prefix}/a.txt" \
                "${prefix}..\\outside.txt" "${prefix}img\\logo.png"; do
      expect "find $path" "absent"
    done
    # Two threads read while t.txt is replaced again and again (each version
    # written beside the folder and renamed into it, as editors save).
    (
      i=0
      while [[ ! -e $work/stop ]]; do
        i=$((i + 1))
        letter=$(printf "\\x$(printf %x $((97 + i % 26)))")
        head -c $((1 + i % 3000)) /dev/zero | tr '\0' "$letter" > "$work/t.next"
        mv "$work/t.next" "$site/t.txt"
      done
    ) &
    writer=$!
    expect "threads ${prefix}t.txt 300" "threads: ok ok"
    touch "$work/stop"
    wait "$writer"
  fi
  printf 'quit\n' >&"${PROBE[1]}"
  wait "$probe_pid"
  status=$?
  ((status == 0)) || fail "$name: the program ended with $status: $(head -40 "$work/$name.stderr")"
  grep -q "Sanitizer\|runtime error" "$work/$name.stderr" &&
    fail "$name: the sanitizers complained: $(head -40 "$work/$name.stderr")"
  if [[ $serves == embedded ]]; then
    [[ ! -s $work/$name.stderr ]] || fail "$name: it printed $(cat "$work/$name.stderr")"
  else
    # Told once for a.txt; index.html (compressed in the C++ bundle) is the same.
    told=$(grep -c "\"${prefix}a.txt\" in \"$shown\" differs from the embedded file" "$work/$name.stderr")
    [[ $told == 1 ]] || fail "$name: a.txt was told $told times: $(cat "$work/$name.stderr")"
    grep -q "index.html\|logo.png" "$work/$name.stderr" &&
      fail "$name: an unchanged file was told: $(cat "$work/$name.stderr")"
  fi
done

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
