#!/usr/bin/env bash
# What a bundle stores once and records of its files, read back by a C
# program linked with it: files whose bytes repeat an earlier file's share
# its copy (the object is smaller by exactly that copy), while files of one
# size whose bytes differ anywhere keep their own.
#   bundle_facts_test.sh QUILLBYTE PROBE.C [wine]
# With wine, QUILLBYTE is the Windows program (SHA-256 through CNG, times
# through the Windows API), and the probes are Windows DLLs that probe_host.c
# runs.
set -uo pipefail
quillbyte=$1
probe=$2
runner=${3:-}
target=x86_64-linux object=facts.o cc=gcc cxx=g++ exe=
if [[ $runner == wine ]]; then
  target=i386-windows object=facts.obj cc=i686-w64-mingw32-gcc cxx=i686-w64-mingw32-g++ exe=.exe
  export WINEDEBUG=-all
  command -v "$cc" > /dev/null || { echo "FAIL: $cc is missing (scripts/deps.sh)"; exit 1; }
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Under Wine the probes are DLLs, run in turn by one probe_host process that
# lives as long as the test: a Windows process start is what costs there.
if [[ $runner == wine ]]; then
  $cc -std=c99 -Wall -Wextra -pedantic -Werror -o probe_host.exe "$(dirname "$probe")/probe_host.c" ||
    { echo "FAIL: the probe host does not build"; exit 1; }
  coproc HOST { wine probe_host.exe; }
  host_pid=$HOST_PID
  trap 'kill "$host_pid" 2> /dev/null; wait "$host_pid" 2> /dev/null; rm -rf "$work"' EXIT
  probes=0
fi

# run_probe SOURCE FOLDER OUTPUT COMPILER ARGS...: builds the probe SOURCE
# with the last bundle and writes its lines for FOLDER to OUTPUT. Returns 2
# when it does not build, 1 when it fails.
run_probe() {
  local source=$1 folder=$2 output=$3
  shift 3
  [[ $runner == wine ]] && set -- "$@" -DFACTS_PROBE_DLL
  # The probe is compiled once for each header it meets: most cases give the
  # same one, and compiling is most of a case's time.
  local compiled
  compiled=probes/$(cat "$source" run/facts.h <(echo "$@") | sha256sum | cut -c1-16).o
  if [[ ! -f $compiled ]]; then
    mkdir -p probes
    "$@" -I run -c -o "$compiled.new" "$source" && mv "$compiled.new" "$compiled" || return 2
  fi
  if [[ $runner != wine ]]; then
    "$@" -o run/probe "$compiled" run/$object || return 2
    run/probe "$folder" > "$output" || return 1
    return 0
  fi
  # A name of its own each time: Windows finds a loaded module by its name.
  probes=$((probes + 1))
  local dll=run/probe$probes.dll line status=
  "$@" -shared -o "$dll" "$compiled" run/$object || return 2
  [[ -n ${HOST[1]:-} ]] || return 1
  printf '%s\t%s\n' "$dll" "$folder" >&"${HOST[1]}"
  : > "$output"
  while IFS= read -r line <&"${HOST[0]}"; do
    line=${line%$'\r'}
    [[ $line == "end "* ]] && { status=${line#end }; break; }
    printf '%s\n' "$line" >> "$output"
  done
  [[ $status == 0 ]]
}

# bundle FOLDER ARGS...: bundles FOLDER for x86_64 Linux into run/, links the
# probe with it and leaves its lines in run/files.txt.
bundle() {
  local folder=$1
  shift
  rm -rf run && mkdir run
  (cd run && $runner "$quillbyte" -q --bundle facts -t $target "$@" "../$folder" 2> err.txt) ||
    { fail "$folder $*: $(cat run/err.txt)"; return 1; }
  run_probe "$probe" "$folder" run/files.txt $cc -std=c99 -Wall -Wextra -pedantic -Werror
  case $? in
    2) fail "$folder $*: the probe does not build"; return 1 ;;
    1) fail "$folder $*: the probe failed" ;;
  esac
  # The C++ accessors give the same, where the case asks for them.
  if [[ -n ${with_cpp:-} ]]; then
    run_probe "${probe%.c}.cpp" "$folder" run/files_cpp.txt $cxx -std=c++11 -Wall -Wextra -pedantic -Werror \
      ${exe:+-static}
    case $? in
      2) fail "$folder $*: the C++ probe does not build"; return 1 ;;
      1) fail "$folder $*: the C++ probe failed" ;;
    esac
    cmp -s run/files.txt run/files_cpp.txt ||
      fail "$folder $*: C and C++ differ: $(diff run/files.txt run/files_cpp.txt | head -4)"
  fi
  awk -F'\t' '$4 != "same"' run/files.txt | grep . && fail "$folder $*: files read back wrong"
  return 0
}

# Where file PATH's bytes lie in the last bundle.
offset_of() { awk -F'\t' -v p="$1" '$1 == p { print $3 }' run/files.txt; }
object_size() { stat -c %s run/$object; }

# random_bytes FILE SIZE
random_bytes() { head -c "$2" /dev/urandom > "$1"; }
# flip FILE OFFSET: a copy of FILE whose byte at OFFSET differs.
flip() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# Each case: SIZE (a multiple of 16, the alignment, so that a copy is
# exactly SIZE bytes of the object), where the look-alike file differs
# (-1: nowhere, it is a copy) and the options. The files go in a folder of
# three: a.bin, b.bin (a copy of a.bin or a look-alike), and c.txt.
while read -r size differs options; do
  # Under Wine (slow where it runs under an emulator) the small cases do.
  [[ -n $runner && $size -gt 65536 ]] && continue
  name="$size/$differs/$options"
  rm -rf tree && mkdir tree
  random_bytes tree/a.bin "$size"
  cp tree/a.bin tree/b.bin
  printf 'other' > tree/c.txt
  # The same tree with b.bin different at its last byte: every file stored.
  rm -rf distinct && cp -r tree distinct
  [[ $size -gt 0 ]] && flip distinct/b.bin $((size - 1))
  [[ $differs -ge 0 ]] && flip tree/b.bin "$differs"
  # shellcheck disable=SC2086
  bundle distinct $options || continue
  full=$(object_size)
  # shellcheck disable=SC2086
  bundle tree $options || continue
  shared=$(object_size)
  if [[ $differs -lt 0 ]]; then
    [[ $(offset_of a.bin) == "$(offset_of b.bin)" ]] ||
      fail "$name: the copy b.bin has bytes of its own ($(tr '\t' ' ' < run/files.txt))"
    want=$((full - size))
    [[ $size -gt 0 && $options == -z* ]] && want=$((full - size - 16))  # its zero byte, padded
  else
    [[ $(offset_of a.bin) != "$(offset_of b.bin)" ]] ||
      fail "$name: b.bin differs but points at a.bin's bytes"
    want=$full
  fi
  [[ $shared == "$want" ]] || fail "$name: the object has $shared bytes, want $want ($full with b.bin apart)"
done << 'CASES'
4096 -1
2097152 -1
2097152 -1 -z
4096 0
4096 4095
2097152 2097151
2097152 1048576
0 -1
4096 -1 --hash sha256
2097152 -1 -z --hash sha256
4096 4095 --hash sha256
2097152 1048576 --hash sha256
0 -1 --hash sha256
4096 -1 --compress gzip
4096 4095 --compress gzip
2097152 -1 -z --compress gzip
2097152 1048576 --compress gzip --hash sha256
CASES

# Three files of one size: the first two differ, the third repeats the
# second, which is the copy it points at; a fourth repeats the first.
rm -rf tree && mkdir tree
random_bytes tree/1.bin 1024
cp tree/1.bin tree/2.bin && flip tree/2.bin 512
cp tree/2.bin tree/3.bin
cp tree/1.bin tree/4.bin
if bundle tree; then
  [[ $(offset_of 3.bin) == "$(offset_of 2.bin)" && $(offset_of 4.bin) == "$(offset_of 1.bin)" &&
     $(offset_of 1.bin) != "$(offset_of 2.bin)" ]] || fail "four files: $(tr '\t' ' ' < run/files.txt)"
fi

# field N PATH: what the probe printed in column N for PATH.
field() { awk -F'\t' -v n="$1" -v p="$2" '$1 == p { print $n }' run/files.txt; }

# Every file's digest and ETag against sha256sum, on a real tree (some system
# headers, a few of them twice) with files of every size around a block.
rm -rf tree && mkdir -p tree/include tree/sizes
mapfile -t headers < <(find /usr/include -maxdepth 2 -type f -name '*.h' | LC_ALL=C sort | head -200)
cp "${headers[@]}" tree/include/ 2> /dev/null
# (stdio.h need not be among the first 200: the copy is of one that is.)
again=$(ls tree/include | head -1)
cp "tree/include/$again" tree/again.h
for size in 0 1 55 56 63 64 65 1000 65536 1048579; do random_bytes "tree/sizes/$size.bin" "$size"; done
if with_cpp=1 bundle tree --hash sha256; then
  [[ $(wc -l < run/files.txt) -gt 150 ]] || fail "digests: only $(wc -l < run/files.txt) files"
  (cd tree && find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum) |
    awk '{ print $2 "\t" $1 "\t\"" $1 "\"" }' > want.txt
  awk -F'\t' '{ print $1 "\t" $6 "\t" $7 }' run/files.txt > have.txt
  diff want.txt have.txt > diff.txt || fail "digests or ETags differ from sha256sum: $(head -5 diff.txt)"
  [[ -n $(field 3 again.h) && $(field 3 again.h) == "$(field 3 "include/$again")" ]] ||
    fail "a header bundled twice with --hash has two copies"
fi
# Without --hash, no digest and no ETag.
if bundle tree; then
  awk -F'\t' '$6 != "-" || $7 != "-"' run/files.txt | grep . && fail "digests recorded without --hash"
  bundle tree --hash none && awk -F'\t' '$6 != "-"' run/files.txt | grep . &&
    fail "digests recorded with --hash none"
fi

# Media types through the header: NAME, the type the header gives (the table,
# then the --type rules below).
rm -rf tree && mkdir -p tree/a.d
while read -r name type; do
  printf 'x' > "tree/$name"
  echo "$name	${type//_/ }" >> want-types.txt
done << 'NAMES'
index.html text/html;_charset=utf-8
UPPER.HTML text/html;_charset=utf-8
site.min.css text/css;_charset=utf-8
app.mjs text/javascript;_charset=utf-8
app.js.map application/json;_charset=utf-8
logo.svg image/svg+xml;_charset=utf-8
photo.JPEG image/jpeg
font.woff2 font/woff2
app.wasm application/wasm
README application/octet-stream
.htaccess application/octet-stream
a.d/noext application/octet-stream
data.unknown application/octet-stream
notes.md text/x-notes;_charset=utf-8
icon.png image/x-own
NAMES
if with_cpp=1 bundle tree --type md=text/x-notes --type PNG=image/x-own; then
  awk -F'\t' '{ print $1 "\t" $5 }' run/files.txt | LC_ALL=C sort > have-types.txt
  LC_ALL=C sort want-types.txt | diff - have-types.txt > diff.txt ||
    fail "media types: $(cat diff.txt)"
fi

# Modification times: none by default; with --mtime each file's own, never
# later than SOURCE_DATE_EPOCH.
rm -rf tree && mkdir tree
printf 'old' > tree/old.txt && touch -d @1000000000 tree/old.txt
printf 'new' > tree/new.txt && touch -d @1700000000 tree/new.txt
while read -r epoch want_old want_new options; do
  [[ $epoch == unset ]] && unset SOURCE_DATE_EPOCH || export SOURCE_DATE_EPOCH=$epoch
  # shellcheck disable=SC2086
  with_cpp=1 bundle tree $options || continue
  have="$(field 8 old.txt) $(field 8 new.txt)"
  [[ $have == "$want_old $want_new" ]] ||
    fail "SOURCE_DATE_EPOCH=$epoch $options: times $have, want $want_old $want_new"
done << 'TIMES'
unset - -
unset 1000000000 1700000000 --mtime
1500000000 1000000000 1500000000 --mtime
0 0 0 --mtime
1500000000 - -
TIMES
unset SOURCE_DATE_EPOCH
for epoch in yesterday -5 1.5 ' 7'; do
  rm -rf run && mkdir run
  (cd run && SOURCE_DATE_EPOCH=$epoch $runner "$quillbyte" --bundle facts -t $target --mtime ../tree \
     > out.txt 2> err.txt)
  status=$?
  [[ $status == 1 ]] && grep -q "SOURCE_DATE_EPOCH='$epoch' is not a whole number" run/err.txt &&
    [[ $(ls run) == $'err.txt\nout.txt' ]] ||
    fail "SOURCE_DATE_EPOCH='$epoch': exit $status, $(cat run/err.txt), wrote $(ls run)"
done

# Compressed copies: text that gzip shrinks, two files the same, a third of
# the same size that differs; shared by digest or by the stored bytes.
rm -rf tree && mkdir tree
for n in $(seq 2000); do echo "line $n of a text that compresses well"; done > tree/a.txt
cp tree/a.txt tree/b.txt
sed 's/line 1000 /line 1OOO /' tree/a.txt > tree/c.txt
for options in "--compress gzip" "--compress gzip --hash sha256"; do
  # shellcheck disable=SC2086
  if bundle tree $options; then
    [[ $(field 3 a.txt) == "$(field 3 b.txt)" && $(field 3 a.txt) != "$(field 3 c.txt)" ]] ||
      fail "$options: $(tr '\t' ' ' < run/files.txt)"
  fi
done

# Byte for byte the same object, run after run.
for options in "" "--hash sha256 --mtime"; do
  # shellcheck disable=SC2086
  bundle tree $options && cp run/$object first.o &&
    bundle tree $options && cmp -s first.o run/$object ||
    fail "$options: a second run wrote another object"
done

[[ $failures == 0 ]] && echo "ok" || exit 1
