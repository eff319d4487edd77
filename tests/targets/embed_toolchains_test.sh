#!/usr/bin/env bash
# quillbyte_embed() with the toolchains whose targets it picks by itself: an
# Emscripten build (run by Node.js, which prints the embedded file's length and
# checksum) and bare-metal ARM and RISC-V builds (system Generic), soft- and
# hard-float, each with the installed package; the object each one embedded
# must be of its target and float ABI.
#   embed_toolchains_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
here=$2/tests/targets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$work/prefix" --component cli > "$work/install.log" 2>&1 &&
  cmake --install "$build" --prefix "$work/prefix" --component cmake >> "$work/install.log" 2>&1 ||
  { echo "FAIL: cmake --install: $(cat "$work/install.log")"; exit 1; }
package=$work/prefix/lib/cmake/Quillbyte
cp -r "$here/embed_project" "$work/project"
head -c 3001 /dev/urandom > "$work/project/data.bin"

cat > "$work/arm.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m3 -mthumb -mfloat-abi=soft -Wa,--noexecstack")
set(CMAKE_EXE_LINKER_FLAGS_INIT "--specs=nosys.specs")
TOOLCHAIN
# Hard-float code: the module must declare it, or the linker refuses it.
sed 's/-mcpu=cortex-m3 -mthumb -mfloat-abi=soft/-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16/' \
  "$work/arm.cmake" > "$work/arm-hard.cmake"
cat > "$work/riscv.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR riscv32)
set(CMAKE_C_COMPILER riscv64-unknown-elf-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "-march=rv32imac -mabi=ilp32 -ffreestanding")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -Wl,-e,main")
TOOLCHAIN
sed 's/-march=rv32imac -mabi=ilp32 /-march=rv32imafdc -mabi=ilp32d /' "$work/riscv.cmake" > "$work/riscv-hard.cmake"

# toolchain | how to configure | what the embedded object must show
cases=(
  "emscripten|emcmake cmake|wasm"
  "arm-none-eabi|cmake -DCMAKE_TOOLCHAIN_FILE=$work/arm.cmake|ARM 0x5000000"
  "riscv32-none-elf|cmake -DCMAKE_TOOLCHAIN_FILE=$work/riscv.cmake|RISC-V 0x0 ELF32"
  "arm-none-eabi-hard|cmake -DCMAKE_TOOLCHAIN_FILE=$work/arm-hard.cmake|ARM 0x5000400"
  "riscv32-none-elf-double|cmake -DCMAKE_TOOLCHAIN_FILE=$work/riscv-hard.cmake|RISC-V 0x4 ELF32"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name configure want <<< "$case"
  out=$work/build-$name
  if ! $configure -S "$work/project" -B "$out" -DQuillbyte_DIR="$package" > "$work/$name.log" 2>&1 ||
    ! cmake --build "$out" >> "$work/$name.log" 2>&1; then
    fail "$name: the project does not build: $(tail -20 "$work/$name.log")"
    continue
  fi
  object=$out/quillbyte_embed/app/data_bin.o
  if [[ $want == wasm ]]; then
    wasm-objdump -x "$object" | grep 'segment\[0\] <.rodata.data_bin>' > /dev/null || fail "$name: $object is no wasm32 module with the data read-only"
    # (Node.js's own fetch cannot load a file path, which this Emscripten's loader tries first.)
    have=$(node --no-experimental-fetch "$out/app.js" 2>&1)
    want_sum=$(python3 -c 'import sys
d = open(sys.argv[1], "rb").read(); s = 0
for b in d: s = (s * 31 + b) & 0xFFFFFFFF
print(len(d), s)' "$work/project/data.bin")
    [[ $have == "$want_sum" ]] || fail "$name: the program printed '$have', not '$want_sum'"
  else
    read -r machine flags class <<< "$want"
    header=$(readelf -h "$object")
    grep -q "Machine: *$machine" <<< "$header" && grep -q "Flags: *$flags" <<< "$header" &&
      grep -q "Class: *${class:-ELF32}" <<< "$header" ||
      fail "$name: the embedded object is not $want: $header"
    [[ -f $out/app || -f $out/app.elf ]] || fail "$name: no program linked"
  fi
  ((failures == 0)) && echo "$name: quillbyte_embed() chose the target and the program was built"
done

if ((failures > 0)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
