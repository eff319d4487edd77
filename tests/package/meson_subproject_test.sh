#!/usr/bin/env bash
# Quillbyte as a Meson subproject: the example's find_program('quillbyte')
# takes the program its wrap provides (here the source tree, linked into
# subprojects/; --wrap-mode=forcefallback makes it do so even where a
# quillbyte is installed), which is built for the build machine
# from the same sources and version as CMake's build. The example is built and
# run natively and for 32-bit and 64-bit Windows (under Wine); for every target
# the program has, a Meson host machine of that kind makes the example embed
# for that target.
#   meson_subproject_test.sh --source DIR --version VERSION --work DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
read_arguments "$@"
need meson ninja cc c++ python3 wine clang-14 i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
[[ -x $wine64 ]] || { echo "FAIL: wine64 not found (package wine64)"; exit 1; }
if [[ -z ${WINEPREFIX:-} ]]; then
  export WINEPREFIX=${QUILLBYTE_WINEPREFIX:-$work/wineprefix}
fi
export WINEDEBUG=-all
rm -rf "$work" && mkdir -p "$work"
# Each compiled case builds the subproject's program for this machine from
# the same sources with the same arguments: Meson puts ccache (which
# scripts/deps.sh installs) before the compiler it finds, and with a cache of
# the test's own, begun empty, the second and third builds are its hits
# (whose debug information names the first build's folder).
export CCACHE_DIR=$work/ccache CCACHE_NOHASHDIR=1

# The example as a user has it, with Quillbyte's source where its wrap looks.
example=$work/example
cp -r "$source_dir/examples/embed" "$example"
ln -s "$source_dir" "$example/subprojects/quillbyte"

# name | C compiler | link arguments | system | CPU family | endian | target |
# what runs the program ("-": configured only)
cases="native||||||x86_64-linux|env
win32|'i686-w64-mingw32-gcc-posix'||windows|x86|little|i386-windows|wine
win64|'x86_64-w64-mingw32-gcc-posix'||windows|x86_64|little|x86_64-windows|$wine64
i386-linux|'i686-linux-gnu-gcc'||linux|x86|little|i386-linux|-
aarch64-linux|'aarch64-linux-gnu-gcc'||linux|aarch64|little|aarch64-linux|-
arm-linux|'arm-linux-gnueabihf-gcc'||linux|arm|little|arm-linux|-
riscv64-linux|'riscv64-linux-gnu-gcc'||linux|riscv64|little|riscv64-linux|-
ppc64le-linux|'powerpc64le-linux-gnu-gcc'||linux|ppc64|little|ppc64le-linux|-
ppc64-linux|'powerpc64-linux-gnu-gcc'||linux|ppc64|big|ppc64-linux|-
s390x-linux|'s390x-linux-gnu-gcc'||linux|s390x|big|s390x-linux|-
mips64el-linux|'mips64el-linux-gnuabi64-gcc'||linux|mips64|little|mips64el-linux|-
powerpc-linux|'powerpc-linux-gnu-gcc'||linux|ppc|big|powerpc-linux|-
mips-linux|'mips-linux-gnu-gcc'||linux|mips|big|mips-linux|-
arm-none-eabi|'arm-none-eabi-gcc'|'--specs=nosys.specs'|none|arm|little|arm-none-eabi|-
riscv32-none-elf|'riscv64-unknown-elf-gcc', '-march=rv32imac', '-mabi=ilp32'|'-nostdlib'|none|riscv32|little|riscv32-none-elf|-
riscv64-none-elf|'riscv64-unknown-elf-gcc'|'-nostdlib'|none|riscv64|little|riscv64-none-elf|-
x86_64-macos|'clang-14', '--target=x86_64-apple-macos11'|'-fuse-ld=lld', '-nostdlib'|darwin|x86_64|little|x86_64-macos|-
aarch64-macos|'clang-14', '--target=arm64-apple-macos11'|'-fuse-ld=lld', '-nostdlib'|darwin|aarch64|little|aarch64-macos|-
aarch64-windows|'clang-14', '--target=aarch64-pc-windows-msvc'|'-fuse-ld=lld', '-nostdlib', '-Wl,/entry:main', '-Wl,/subsystem:console'|windows|aarch64|little|aarch64-windows|-
wasm32|'clang-14', '--target=wasm32'|'-nostdlib', '-Wl,--no-entry'|emscripten|wasm32|little|wasm32|-"

# Every target of the program is a case here.
have=$(cut -d'|' -f7 <<< "$cases" | sort)
want=$(grep -v '^#' "$source_dir/cmake/quillbyte-targets.txt" | awk 'NF {print $1}' | sort)
[[ $have == "$want" ]] || fail "the cases name the targets"$'\n'"$have"$'\n'"the program has"$'\n'"$want"

while IFS='|' read -r name compiler link_args system cpu_family endian target runner; do
  setup=(--wrap-mode=forcefallback)
  if [[ -n $compiler ]]; then
    cat > "$work/$name.cross" <<CROSS
[binaries]
c = [$compiler]

[built-in options]
c_link_args = [$link_args]

[host_machine]
system = '$system'
cpu_family = '$cpu_family'
cpu = '$cpu_family'
endian = '$endian'
CROSS
    setup+=(--cross-file "$work/$name.cross")
  fi
  if ! meson setup "$work/$name" "$example" "${setup[@]}" > "$work/$name.log" 2>&1; then
    fail "$name: meson setup: $(tail -20 "$work/$name.log")"
    continue
  fi
  program=$work/$name/subprojects/quillbyte/quillbyte
  commands=$(grep -o "COMMAND = [^ ]*quillbyte -q .*" "$work/$name/build.ninja")
  [[ $(grep -c -- "^COMMAND = $program -q --no-sync --keep-unchanged -t $target " <<< "$commands") == 2 ]] ||
    fail "$name: the files are not embedded for $target by $program: $commands"
  [[ $runner == - ]] && continue

  if ! meson compile -C "$work/$name" >> "$work/$name.log" 2>&1; then
    fail "$name: meson compile: $(tail -20 "$work/$name.log")"
    continue
  fi
  # It runs here, and it is the version CMake's build has.
  said=$("$program" --version 2>&1 | head -n 1)
  [[ $said == "quillbyte $version" ]] ||
    fail "$name: the subproject's program says '$said', not 'quillbyte $version'"
  executable=$work/$name/embed_example
  if [[ $system == windows ]]; then
    executable+=.exe
    format=pei-i386 objdump=i686-w64-mingw32-objdump
    [[ $cpu_family == x86_64 ]] && format=pei-x86-64 objdump=x86_64-w64-mingw32-objdump
    "$objdump" -f "$executable" | grep -q "file format $format$" ||
      fail "$name: the program is not $format: $("$objdump" -f "$executable" | grep format)"
  fi
  "$runner" "$executable" > "$work/$name.report" 2>&1 || fail "$name: the program exited with $?"
  check_example_report "$name" "$work/$name.report" "$example"
done <<< "$cases"
finish
