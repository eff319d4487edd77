#!/usr/bin/env bash
# The Windows release archive of a Windows build: its name, its files, that
# both programs stand alone (no compiler runtime DLLs), and that the unpacked
# command-line program runs.
#   zip_test.sh --build DIR --version VERSION --work DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
while (($#)); do
  case $1 in
    --build) build_dir=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
need cpack python3 wine i686-w64-mingw32-objdump
export WINEDEBUG=-all
rm -rf "$work" && mkdir -p "$work"

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/packages" > "$work/cpack.log" 2>&1 ||
  { echo "FAIL: cpack: $(cat "$work/cpack.log")"; exit 1; }
top=quillbyte-$version-windows-x86
zip=$work/packages/$top.zip
[[ -f $zip ]] || { echo "FAIL: no $top.zip; cpack made: $(ls "$work/packages")"; exit 1; }

have=$(python3 -c 'import sys, zipfile
names = [n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/")]
print("\n".join(sorted(names)))' "$zip")
want=$(sed "s|^|$top/|" <<'LIST'
bin/Quillbyte.exe
bin/quillbyte-cli.exe
share/doc/quillbyte/LICENSE
share/doc/quillbyte/README.md
LIST
)
[[ $have == "$want" ]] || fail "$top.zip holds:"$'\n'"$have"$'\n'"want:"$'\n'"$want"

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unpacked"
bin=$work/unpacked/$top/bin
for program in Quillbyte.exe quillbyte-cli.exe; do
  [[ -f $bin/$program ]] || continue
  headers=$(i686-w64-mingw32-objdump -p "$bin/$program")
  grep -q 'file format pei-i386' <<< "$headers" || fail "$program is no 32-bit Windows program"
  dlls=$(grep 'DLL Name:' <<< "$headers" | awk '{print $3}' | tr '\n' ' ')
  grep -qiE 'libstdc|libgcc|libwinpthread' <<< "$dlls" && fail "$program needs compiler DLLs: $dlls"
done
grep -q 'Subsystem.*(Windows GUI)' <(i686-w64-mingw32-objdump -p "$bin/Quillbyte.exe") ||
  fail "Quillbyte.exe is no window program"

# The unpacked command-line program runs alone and writes a module.
printf 'zip test' > "$work/data.bin"
[[ $(wine "$bin/quillbyte-cli.exe" --version | tr -d '\r') == "quillbyte $version" ]] ||
  fail "quillbyte-cli.exe --version: '$(wine "$bin/quillbyte-cli.exe" --version 2>&1)'"
(cd "$work" && wine "$bin/quillbyte-cli.exe" data.bin > run.log 2>&1) ||
  fail "quillbyte-cli.exe data.bin: $(cat "$work/run.log")"
[[ -f $work/data_bin.obj && -f $work/data_bin.inc ]] || fail "quillbyte-cli.exe wrote $(ls "$work")"
finish
