# The Quillbyte target quillbyte_embed() picks for a toolchain.
#   cmake -P embed_targets_test.cmake
cmake_policy(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QuillbyteEmbed.cmake)

set(failures 0)
macro(expect have want what)
  if(NOT "${have}" STREQUAL "${want}")
    message("FAIL: ${what}: have '${have}', want '${want}'")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# CMAKE_SYSTEM_NAME | CMAKE_SYSTEM_PROCESSOR | CMAKE_SIZEOF_VOID_P | target ("" = none)
set(cases
  "Windows|x86|4|i386-windows"
  "Windows|i686|4|i386-windows"
  "Windows|AMD64|4|i386-windows"      # 32-bit Visual Studio build on x64 Windows
  "Windows|AMD64|8|x86_64-windows"
  "Windows|x86_64|8|x86_64-windows"   # mingw-w64 toolchain files
  "Windows|ARM64|8|aarch64-windows"
  "Windows|X86||i386-windows"         # no language enabled
  "Windows|ARMV7|4|"
  "Linux|x86_64|8|x86_64-linux"
  "Linux|x86_64|4|i386-linux"         # -m32 build on a 64-bit system
  "Linux|i686|4|i386-linux"
  "Linux|aarch64|8|aarch64-linux"
  "Linux|aarch64|4|arm-linux"         # 32-bit system on a 64-bit kernel
  "Linux|armv7l|4|arm-linux"
  "Linux|arm|4|arm-linux"
  "Linux|riscv64|8|riscv64-linux"
  "Linux|riscv32|4|"
  "Linux|mips64|8|"                   # big-endian MIPS64: no such target
  "Linux|mips64el|8|mips64el-linux"
  "Linux|mips|4|mips-linux"
  "Linux|ppc64le|8|ppc64le-linux"
  "Linux|ppc64|8|ppc64-linux"
  "Linux|ppc64|4|powerpc-linux"       # 32-bit system on a 64-bit kernel
  "Linux|ppc|4|powerpc-linux"
  "Linux|s390x|8|s390x-linux"
  "Emscripten|x86|4|wasm32"           # Emscripten's toolchain file
  "WASI|wasm32|4|wasm32"
  "WASI|wasm64|8|"
  "Generic|arm|4|arm-none-eabi"
  "Generic|cortex-m4|4|arm-none-eabi"
  "Generic|ARM||arm-none-eabi"        # no language enabled
  "Generic|riscv32|4|riscv32-none-elf"
  "Generic|riscv64|8|riscv64-none-elf"
  "Generic|riscv|4|riscv32-none-elf"
  "Generic|riscv|8|riscv64-none-elf"
  "Generic|aarch64|8|"
  "Generic|x86_64|8|"
  "Darwin|x86_64|8|x86_64-macos"
  "Darwin|arm64|8|aarch64-macos"
  "Darwin|i386|4|"
  "FreeBSD|amd64|8|"
  "Android|aarch64|8|")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}|")
  list(GET fields 0 system)
  list(GET fields 1 processor)
  list(GET fields 2 pointer_size)
  list(GET fields 3 want)
  quillbyte_target_for(have "${system}" "${processor}" "${pointer_size}")
  expect("${have}" "${want}" "${system} ${processor} ${pointer_size}")
endforeach()

# The toolchain's own variables: the compiler's machine wins over the build
# machine's processor on Windows, the one macOS architecture asked for over
# the build machine's on macOS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_SIZEOF_VOID_P 8)
set(CMAKE_C_COMPILER_ARCHITECTURE_ID ARM64)
_quillbyte_toolchain_target(have)
expect("${have}" aarch64-windows "Visual Studio for ARM64 on x64 Windows")
set(CMAKE_SIZEOF_VOID_P 4)
set(CMAKE_C_COMPILER_ARCHITECTURE_ID X86)
_quillbyte_toolchain_target(have)
expect("${have}" i386-windows "Visual Studio for x86 on x64 Windows")
unset(CMAKE_C_COMPILER_ARCHITECTURE_ID)
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SIZEOF_VOID_P 8)
set(CMAKE_OSX_ARCHITECTURES arm64)
_quillbyte_toolchain_target(have)
expect("${have}" aarch64-macos "CMAKE_OSX_ARCHITECTURES arm64 on an x86_64 Mac")

# A little-endian MIPS64 or PowerPC64 Linux names its machine as the
# big-endian one does; the compiler's byte order tells them apart.
unset(CMAKE_OSX_ARCHITECTURES)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SIZEOF_VOID_P 8)
set(CMAKE_C_BYTE_ORDER LITTLE_ENDIAN)
set(CMAKE_SYSTEM_PROCESSOR mips64)
_quillbyte_toolchain_target(have)
expect("${have}" mips64el-linux "mips64 machine, little-endian compiler")
set(CMAKE_SYSTEM_PROCESSOR ppc64)
_quillbyte_toolchain_target(have)
expect("${have}" ppc64le-linux "ppc64 machine, little-endian compiler")
set(CMAKE_C_BYTE_ORDER BIG_ENDIAN)
_quillbyte_toolchain_target(have)
expect("${have}" ppc64-linux "ppc64 machine, big-endian compiler")

# The names the function knows are the program's own.
quillbyte_targets(listed)
execute_process(COMMAND "${QUILLBYTE}" --list-targets OUTPUT_VARIABLE printed RESULT_VARIABLE status)
string(REGEX REPLACE " [^\n]*\n" ";" printed "${printed}")
string(REGEX REPLACE ";$" "" printed "${printed}")
expect("${status}" 0 "quillbyte --list-targets")
expect("${listed}" "${printed}" "quillbyte_targets() and quillbyte --list-targets")

# Each target's facts, from the same list: COFF objects are .obj, only
# i386-windows takes --safeseh, only ARM and RISC-V offer float ABIs.
foreach(row "i386-windows|coff|.obj|yes|masm|-" "x86_64-windows|coff|.obj|no|masm|-"
            "aarch64-windows|coff|.obj|no|-|-" "s390x-linux|elf|.o|no|header|-"
            "arm-linux|elf|.o|no|header|hard,soft" "riscv32-none-elf|elf|.o|no|header|soft,single,hard"
            "aarch64-macos|macho|.o|no|header|-" "wasm32|wasm|.o|no|header|-")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 target)
  list(GET row 1 want)
  _quillbyte_target_format(have ${target})
  expect("${have}" "${want}" "the format of ${target}")
  _quillbyte_target_facts(fact ${target})
  set(n 1)
  foreach(fact format suffix safeseh outputs float)
    list(GET row ${n} want)
    expect("${fact_${fact}}" "${want}" "the ${fact} of ${target}")
    math(EXPR n "${n} + 1")
  endforeach()
endforeach()

list(LENGTH cases count)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failure(s)")
endif()
message("all passed (${count} toolchains, the toolchain settings and the target list)")
