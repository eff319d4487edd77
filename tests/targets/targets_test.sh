#!/usr/bin/env bash
# The real toolchains of one target as clients of the objects quillbyte writes
# for it: for several alignments and options, a C program that includes the
# header is linked with the module and run (natively, under qemu-user or under
# Wine), a bare-metal program with its own memory map is run under qemu-user,
# a WebAssembly program is run by Node.js, or, where nothing here runs the
# target, the program is linked with lld and read back with the LLVM tools.
# Then the symbols' visibility through a real shared library or DLL (with each
# linker of a Windows target), and what some targets add: a C++ program,
# LABEL_size read from C in fixed-address and position-independent programs by
# each linker, one NASM source, control-flow marks, float ABIs, dead
# stripping, a SafeSEH link.
#   targets_test.sh QUILLBYTE TARGET
set -euo pipefail
quillbyte=$1
target=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export WINEDEBUG=-all

# An odd size, and a byte pattern that shows shifted or truncated data.
head -c 4099 /dev/urandom > "source data.bin"
label=embedded_data

need() {
  local tool
  for tool; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
  done
}

# How programs for the target are built and run:
#   run       the program runs here (prefix: how to start it)
#   lld       linked with lld-link or ld64.lld and read back, since nothing runs it
#   firmware  a bare-metal program with its own memory map, run under qemu-user
#   wasm      a WebAssembly program linked by wasm-ld (and Emscripten), run by Node.js
# lld: ld.lld links the target's C programs too (lld 14 cannot link the C
# runtime of riscv64 (relaxation), ppc64 (ELFv1) or s390x); for Windows
# targets, clang's triple and lld-link's /machine for MSVC-style programs.
suffix=.o
run=()
cflags=()
nasm_format=
lld=no
case $target in
  i386-windows) way=run cc=i686-w64-mingw32-gcc cxx=i686-w64-mingw32-g++ suffix=.obj run=(wine) nasm_format=win32
    clang=i686-pc-windows-msvc machine=x86 lld=yes ;;
  x86_64-windows) way=run cc=x86_64-w64-mingw32-gcc suffix=.obj run=(wine) nasm_format=win64
    clang=x86_64-pc-windows-msvc machine=x64 lld=yes ;;
  x86_64-linux) way=run cc=gcc cxx=g++ nasm_format=elf64 lld=yes ;;
  i386-linux) way=run cc=i686-linux-gnu-gcc run=(qemu-i386-static -L /usr/i686-linux-gnu) nasm_format=elf32 lld=yes ;;
  aarch64-linux) way=run cc=aarch64-linux-gnu-gcc run=(qemu-aarch64-static -L /usr/aarch64-linux-gnu) lld=yes ;;
  arm-linux) way=run cc=arm-linux-gnueabihf-gcc run=(qemu-arm-static -L /usr/arm-linux-gnueabihf) lld=yes ;;
  riscv64-linux) way=run cc=riscv64-linux-gnu-gcc run=(qemu-riscv64-static -L /usr/riscv64-linux-gnu) ;;
  ppc64le-linux) way=run cc=powerpc64le-linux-gnu-gcc run=(qemu-ppc64le-static -L /usr/powerpc64le-linux-gnu) lld=yes ;;
  ppc64-linux) way=run cc=powerpc64-linux-gnu-gcc run=(qemu-ppc64-static -L /usr/powerpc64-linux-gnu) ;;
  s390x-linux) way=run cc=s390x-linux-gnu-gcc run=(qemu-s390x-static -L /usr/s390x-linux-gnu) ;;
  mips64el-linux) way=run cc=mips64el-linux-gnuabi64-gcc run=(qemu-mips64el-static -L /usr/mips64el-linux-gnuabi64) lld=yes ;;
  powerpc-linux) way=run cc=powerpc-linux-gnu-gcc run=(qemu-ppc-static -L /usr/powerpc-linux-gnu) lld=yes ;;
  mips-linux) way=run cc=mips-linux-gnu-gcc run=(qemu-mips-static -L /usr/mips-linux-gnu) lld=yes ;;
  arm-none-eabi) way=firmware cc=arm-none-eabi-gcc cflags=(-mcpu=cortex-m3 -mthumb -mfloat-abi=soft)
    run=(qemu-arm-static) ;;
  riscv32-none-elf) way=firmware cc=riscv64-unknown-elf-gcc cflags=(-march=rv32imac -mabi=ilp32)
    run=(qemu-riscv32-static) ;;
  riscv64-none-elf) way=firmware cc=riscv64-unknown-elf-gcc cflags=(-march=rv64imac -mabi=lp64 -mcmodel=medany)
    run=(qemu-riscv64-static) ;;
  aarch64-windows) way=lld clang=aarch64-pc-windows-msvc machine=arm64 suffix=.obj ;;
  x86_64-macos) way=lld clang=x86_64-apple-macos11 arch=x86_64 nasm_format=macho64 ;;
  aarch64-macos) way=lld clang=aarch64-apple-macos11 arch=arm64 ;;
  wasm32) way=wasm ;;
  *) echo "FAIL: no way to test the target $target"; exit 1 ;;
esac
case $target in
  *-windows) format=coff ;;
  *-linux | *-none-*) format=elf ;;
  *-macos) format=macho ;;
  wasm32) format=wasm ;;
esac
case $way in
  run | firmware) need "$cc" ${run[0]:+"${run[0]}"} python3 ;;
  lld) need clang-14 lld-link ld64.lld-14 llvm-nm-14 python3 ;;
  wasm) need clang-14 wasm-ld-14 node wasm-objdump wasm-validate python3 ;;
esac
need llvm-readobj-14 llvm-nm-14
[[ $format == coff ]] && need clang-14 lld-link python3
# gcc -fuse-ld=lld finds ld.lld here whatever the compiler's target.
if [[ $lld == yes ]]; then
  need ld.lld-14
  mkdir lld
  ln -s "$(command -v ld.lld-14)" lld/ld.lld
fi

failures=0
fail() {
  echo "FAIL $target $*"
  failures=$((failures + 1))
}

# Writes the module and header for one case; the options follow the alignment.
write_module() {  # alignment options...
  local align=$1
  shift
  "$quillbyte" -t "$target" -a "$align" -l "$label" -m "embedded$suffix" -H embedded.h "$@" \
    "source data.bin" > report.txt
}

# The data section as the object's own tables describe it: name, writability,
# alignment, and the symbol's size where the format records one.
check_section() {  # alignment read-only(0/1) named(0/1: --section as named_section gives)
  local align=$1 readonly=$2 named=$3 sections
  sections=$(llvm-readobj-14 --sections "embedded$suffix")
  local want_name want_align writable
  if [[ $format == wasm ]]; then
    # The segment as wasm-ld reads it, and a module the validator takes.
    local segment want_segment=$([[ $readonly == 1 ]] && echo .rodata || echo .data).$label
    [[ $named == 1 ]] && want_segment=assets
    wasm-validate "embedded$suffix" || fail "align $align: wasm-validate refuses the module"
    segment=$(wasm-objdump -x "embedded$suffix" 2> objdump.txt)
    [[ $? == 0 && ! -s objdump.txt ]] || fail "align $align: wasm-objdump does not read it clean: $(cat objdump.txt)"
    grep -q "segment\[0\] <$want_segment> .*size=" <<< "$segment" || fail "align $align: no segment $want_segment"
    grep -q "^ *- *0: $want_segment .*p2align=$(python3 -c "print(($align).bit_length() - 1)")" <<< "$segment" ||
      fail "align $align: the segment is not aligned to $align: $(grep -A3 'Segment info' <<< "$segment")"
    return
  fi
  case $format in
    coff)
      want_name=$([[ $readonly == 1 ]] && echo .rdata || echo .data)
      want_align="IMAGE_SCN_ALIGN_${align}BYTES"
      writable=IMAGE_SCN_MEM_WRITE ;;
    elf)
      want_name=$([[ $readonly == 1 ]] && echo .rodata || echo .data)
      want_align="AddressAlignment: $align\$"
      writable=SHF_WRITE
      local size
      size=$(llvm-nm-14 --print-size "embedded$suffix" | awk -v l="$label" '$4 == l { print $2 }')
      [[ $((16#${size:-0})) == 4099 ]] || fail "align $align: nm shows the size ${size:-none}, not 4099" ;;
    macho)
      want_name=$([[ $readonly == 1 ]] && echo __const || echo __data)
      local log=0
      while ((1 << log < align)); do log=$((log + 1)); done
      want_align="Alignment: $log\$"
      writable=none
      local segment
      segment=$([[ $readonly == 1 && $named == 0 ]] && echo __TEXT || echo __DATA)
      grep -q "Segment: $segment " <<< "$sections" || fail "align $align: the section is not in $segment" ;;
  esac
  if [[ $named == 1 ]]; then
    want_name=$([[ $format == macho ]] && echo __assets || echo .rodata.assets)
  fi
  grep -q "Name: $want_name " <<< "$sections" || fail "align $align: no section $want_name"
  grep -q "$want_align" <<< "$sections" || fail "align $align: the section is not aligned to $align"
  if [[ $format != macho ]]; then
    if [[ $readonly == 1 ]] && grep -q "$writable" <<< "$sections"; then
      fail "align $align: the read-only section is writable"
    elif [[ $readonly == 0 ]] && ! grep -q "$writable" <<< "$sections"; then
      fail "align $align: the data section is not writable"
    fi
  fi
}

# Links check_target.c (or another program) with the module and runs it.
run_program() {  # what program-build-command...
  local what=$1
  shift
  if ! "$@" > build.txt 2>&1; then
    fail "$what: the program does not build: $(cat build.txt)"
    return
  fi
  if grep -qi "executable stack" build.txt; then
    fail "$what: the linker warns about an executable stack: $(cat build.txt)"
  fi
  local out
  if out=$("${run[@]}" ./check.exe "source data.bin" 2>&1); then
    echo "$target, $what: $out"
  else
    fail "$what: $out"
  fi
}

# Links check_linked.c with lld and compares the linked program's data with
# the source through its symbol table and section table.
link_and_read() {  # what alignment end-symbol(0/1)
  local what=$1 align=$2 end=$3
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read()
print("static const unsigned char expected[] = {%s};" % ",".join(map(str, d)))' "source data.bin" > expected.h
  local symbol=$label
  if [[ $format == coff ]]; then
    clang-14 --target="$clang" -O1 -DLABEL="$label" -DALIGNMENT="$align" -I. -c "$here/check_linked.c" -o check.obj &&
      lld-link /machine:arm64 /entry:start /subsystem:console /nodefaultlib /debug:symtab \
        "/align:$((align > 4096 ? align : 4096))" /out:check.exe check.obj "embedded$suffix" > build.txt 2>&1 ||
      { fail "$what: lld-link: $(cat build.txt)"; return; }
  else
    symbol=_$label
    clang-14 --target="$clang" -O1 -DLABEL="$label" -DALIGNMENT="$align" -I. -c "$here/check_linked.c" -o check.o &&
      ld64.lld-14 -arch "$arch" -platform_version macos 11.0 11.0 -e _start -o check.exe check.o \
        "embedded$suffix" > build.txt 2>&1 || { fail "$what: ld64.lld: $(cat build.txt)"; return; }
  fi
  local address
  address=$(llvm-nm-14 check.exe | awk -v s="$symbol" '$3 == s { print $1 }')
  if [[ -z $address ]]; then
    fail "$what: the linked program has no symbol $symbol"
    return
  fi
  if (((16#$address) % align != 0)); then
    fail "$what: the data at 0x$address is not aligned to $align"
  fi
  if [[ $end == 1 ]]; then
    local end_address
    end_address=$(llvm-nm-14 check.exe | awk -v s="${symbol}_end" '$3 == s { print $1 }')
    (( 16#${end_address:-0} == 16#$address + 4099 )) ||
      fail "$what: ${symbol}_end is at 0x${end_address:-none}, not 4099 bytes past 0x$address"
  fi
  # LABEL_size: the 64-bit word at it in the linked program holds the count.
  local size_address size_value
  size_address=$(llvm-nm-14 check.exe | awk -v s="${symbol}_size" '$3 == s { print $1 }')
  size_value=$([[ -n $size_address ]] && python3 "$here/image_bytes.py" check.exe "$size_address" 8 |
    python3 -c 'import sys; print(int.from_bytes(sys.stdin.buffer.read(), "little"))' || true)
  [[ ${size_value:-none} == 4099 ]] || fail "$what: ${symbol}_size holds ${size_value:-nothing} in the linked program, not 4099"
  if python3 "$here/image_bytes.py" check.exe "$address" 4099 > linked.bin && cmp -s linked.bin "source data.bin"; then
    echo "$target, $what: linked, 4099 bytes at 0x$address, aligned to $align"
  else
    fail "$what: the linked program's bytes at 0x$address differ from the source"
  fi
}

# expected.h: the source's bytes as a C array, for programs with no files.
write_expected() {
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read()
print("static const unsigned char expected[] = {%s};" % ",".join(map(str, d)))' "source data.bin" > expected.h
}

# Links start.o, check.o and the module into check.elf with GNU ld (through
# the compiler) or ld.lld, by firmware.ld (and the scripts given).
link_firmware() {  # bfd|lld scripts...
  local linker=$1
  shift
  if [[ $linker == bfd ]]; then
    "$cc" "${cflags[@]}" -nostdlib -T "$here/firmware.ld" -o check.elf start.o check.o "embedded$suffix" "$@"
  else
    ld.lld-14 -T "$here/firmware.ld" -o check.elf start.o check.o "embedded$suffix" "$@"
  fi
}

# A bare-metal program: the data in its own memory region (--section .assets
# placed by firmware.ld), the check of check_linked.c (LABEL_size too) run
# under qemu-user, the addresses and, with LABEL_end, the count a linker
# script works out read with nm. RISC-V programs are linked by GNU ld and by
# ld.lld, which refuses to mix float ABIs.
firmware_case() {  # what alignment defines...
  local what=$1 align=$2 scripts=()
  shift 2
  write_expected
  if [[ " $* " == *" -DEND_SYMBOL "* ]]; then
    echo "asset_bytes = ${label}_end - ${label};" > count.ld
    scripts=(count.ld)
  fi
  set -- "$@" -DSIZE_SYMBOL="\"${label}_size\""
  # (The compiler's own objects are marked non-executable-stack by hand:
  # arm-none-eabi-gcc leaves the mark out.)
  if ! { "$cc" "${cflags[@]}" -O1 -fomit-frame-pointer -ffreestanding -Wa,--noexecstack \
      -DLABEL="$label" -DALIGNMENT="$align" "$@" -I. -c "$here/firmware_start.c" -o start.o &&
      "$cc" "${cflags[@]}" -O1 -ffreestanding -Wa,--noexecstack -DLABEL="$label" -DALIGNMENT="$align" \
        "$@" -I. -c "$here/check_linked.c" -o check.o; } > build.txt 2>&1; then
    fail "$what: the firmware does not compile: $(cat build.txt)"
    return
  fi
  local linker
  for linker in bfd $([[ $target == riscv* ]] && echo lld); do
    if ! link_firmware $linker "${scripts[@]}" > build.txt 2>&1; then
      fail "$what: the firmware does not link with $linker: $(cat build.txt)"
      continue
    fi
    grep -qi "warning" build.txt && fail "$what: the $linker link warns: $(cat build.txt)"
    local status=0
    "${run[@]}" ./check.elf || status=$?
    [[ $status == 0 ]] || fail "$what ($linker): the firmware's check returned $status"
    local address count
    address=$(llvm-nm-14 check.elf | awk -v s="$label" '$3 == s { print $1 }')
    count=$(llvm-nm-14 check.elf | awk '$3 == "asset_bytes" { print $1 }')
    if ((16#${address:-0} < 0x30000000 || 16#${address:-0} >= 0x30800000)); then
      fail "$what ($linker): the data is at 0x${address:-none}, not in its own region"
    elif ((${#scripts[@]} > 0 && 16#${count:-0} != 4099)); then
      fail "$what ($linker): the linker script worked out the count 0x${count:-none} from LABEL_end"
    else
      echo "$target, $what ($linker): ran; data at 0x$address in its region${count:+, linker script count $((16#$count))}"
    fi
  done
}

# A WebAssembly program linked by wasm-ld (and, where it runs here, by
# Emscripten), whose memory Node.js checks against the source.
wasm_case() {  # what alignment terminated(0/1) defines...
  local what=$1 align=$2 terminated=$3
  shift 3
  local out
  if ! { clang-14 --target=wasm32 -O1 -nostdlib -DLABEL="$label" "$@" -I. -c "$here/check_wasm.c" -o check.o &&
      wasm-ld-14 --no-entry --export-dynamic --export=data --export=size $([[ " $* " == *" -DEND_SYMBOL "* ]] && echo --export=end) \
        -o check.wasm check.o "embedded$suffix"; } > build.txt 2>&1; then
    fail "$what: wasm-ld: $(cat build.txt)"
    return
  fi
  if out=$(node "$here/check_wasm.js" check.wasm "source data.bin" "$align" "$terminated" 2>&1); then
    echo "$target, $what (wasm-ld): $out"
  else
    fail "$what (wasm-ld): $out"
  fi
  if [[ $emscripten == yes ]]; then
    local exports=_data,_size
    [[ " $* " == *" -DEND_SYMBOL "* ]] && exports+=,_end
    if ! emcc -O1 -DLABEL="$label" "$@" -I. --no-entry -sSTANDALONE_WASM -sEXPORTED_FUNCTIONS=$exports \
        -o check.wasm "$here/check_wasm.c" "embedded$suffix" > build.txt 2>&1; then
      fail "$what: emcc: $(cat build.txt)"
    elif out=$(node "$here/check_wasm.js" check.wasm "source data.bin" "$align" "$terminated" 2>&1); then
      echo "$target, $what (Emscripten): $out"
    else
      fail "$what (Emscripten): $out"
    fi
  fi
}

# The data's own section as each format names it (--section).
named_section() {
  case $format in
    macho) echo __DATA,__assets ;;
    wasm) echo assets ;;
    *) echo .rodata.assets ;;
  esac
}

# One case: an alignment and the options that go with it; +section stands for
# --section with the format's kind of name.
run_case() {  # alignment options...
  local align=$1
  shift
  local what="align $align${*:+ $*}" defines=() readonly=0 end=0 named=0 option options=()
  for option; do
    case $option in
      -r) readonly=1 ;;
      -e) defines+=(-DEND_SYMBOL) end=1 ;;
      -z) defines+=(-DZERO_TERMINATED) ;;
      +section) named=1 && continue ;;
    esac
    options+=("$option")
  done
  set -- "${options[@]}"
  if [[ $way == firmware ]]; then
    set -- "$@" --section .assets
  elif [[ $named == 1 ]]; then
    set -- "$@" --section "$(named_section)"
  fi
  if ! write_module "$align" "$@"; then
    fail "$what: quillbyte failed: $(cat report.txt)"
    return
  fi
  if [[ $way == firmware ]]; then
    firmware_case "$what" "$align" "${defines[@]}"
    return
  fi
  check_section "$align" "$readonly" "$named"
  if [[ $way == wasm ]]; then
    wasm_case "$what" "$align" $([[ " $* " == *" -z "* ]] && echo 1 || echo 0) "${defines[@]}"
    return
  fi
  if [[ $way == lld ]]; then
    link_and_read "$what" "$align" "$end"
    return
  fi
  [[ $readonly == 1 && $format == elf ]] && defines+=(-DEXPECT_WRITE_FAULT)
  run_program "$what" "$cc" -O1 -o check.exe -DLABEL="$label" -DALIGNMENT="$align" "${defines[@]}" \
    -I. "$here/check_target.c" "embedded$suffix"
}

# The header of a hidden module declares the data hidden, so that
# position-independent code reaches it directly, as its own data, and not
# through the GOT as it does the data of other modules (shown with the header
# of a default one). Where the machine's PIC code can reach data directly.
check_direct_access() {  # default|hidden
  local compile got
  case $target in
    x86_64-linux | i386-linux | aarch64-linux | arm-linux | riscv64-linux | s390x-linux) compile=("$cc") ;;
    *-macos) compile=(clang-14 --target="$clang") ;;
    *) return 0 ;;
  esac
  if ! "${compile[@]}" -O1 -fPIC -DLABEL="$label" -I. -c "$here/hidden_library.c" -o direct.o > build.txt 2>&1; then
    fail "--visibility $1: the library code does not compile: $(cat build.txt)"
    return
  fi
  got=$(llvm-objdump-14 -r direct.o | grep -E "[[:space:]]_?${label}([-+@[:space:]]|$)" | awk '{ print $2 }' |
    grep GOT | grep -v GOTOFF || true)
  if [[ $1 == hidden && -n $got ]]; then
    fail "--visibility hidden: -fPIC code reaches the data through the GOT ($got): the header does not declare it hidden"
  elif [[ $1 == default && -z $got ]]; then
    fail "--visibility default: -fPIC code reaches the data without the GOT, so the hidden case proves nothing"
  else
    echo "$target, --visibility $1: -fPIC code reaches the data $([[ -n $got ]] && echo "through the GOT" || echo directly)"
  fi
}

# Visibility: the data's symbols are exported from a shared library (DLL) the
# module is linked into by default, and never with --visibility hidden. On
# Windows, by GNU ld and by lld-link, in MSVC style (which exports nothing by
# itself, and must take the module into a DLL and a program without a word)
# and in MinGW style (which exports every symbol it is not kept from).
check_visibility() {  # default|hidden
  local visibility=$1 what="--visibility $1"
  if ! write_module 16 -e --visibility "$visibility" $([[ $target == i386-windows ]] && echo --safeseh); then
    fail "$what: quillbyte failed: $(cat report.txt)"
    return
  fi
  check_direct_access "$visibility"
  if [[ $way == run ]]; then
    local library=./libcheck.so defines=()
    [[ $format == coff ]] && library=check.dll
    [[ $visibility == default ]] && defines+=(-DEXPECT_EXPORTED)
    if ! { "$cc" -O1 -shared -fPIC -o "$library" -DLABEL="$label" -I. "$here/hidden_library.c" \
        "embedded$suffix" && "$cc" -O1 -o check.exe -DLABEL="$label" "${defines[@]}" \
        "$here/check_hidden.c"; } > build.txt 2>&1; then
      fail "$what: the library or its program does not build: $(cat build.txt)"
      return
    fi
    local out
    if out=$("${run[@]}" ./check.exe "$library" "source data.bin" 2>&1); then
      echo "$target, $what: $out"
    else
      fail "$what: $out"
    fi
    [[ $format == coff ]] || return 0
    # And into a program; and the export tables GNU ld and lld in MinGW style
    # write for the DLL.
    run_program "$what, a program" "$cc" -O1 -o check.exe -DLABEL="$label" -DALIGNMENT=16 \
      -DEND_SYMBOL -I. "$here/check_target.c" "embedded$suffix"
    local linker
    for linker in bfd lld; do
      if "$cc" -B lld -fuse-ld=$linker -O1 -shared -o check.dll -DLABEL="$label" -I. \
          "$here/hidden_library.c" "embedded$suffix" > build.txt 2>&1; then
        check_exports "$what ($linker)" "$visibility" "$("${cc%-gcc}-objdump" -p check.dll |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^.*\] //p')"
      else
        fail "$what ($linker): the DLL does not link: $(cat build.txt)"
      fi
    done
  fi
  local exports
  if [[ $way == wasm ]]; then
    # wasm-ld --export-dynamic exports every symbol of default visibility.
    if ! { clang-14 --target=wasm32 -O1 -nostdlib -fvisibility=default -DLABEL="$label" -I. \
        -c "$here/hidden_library.c" -o lib.o &&
        wasm-ld-14 --no-entry --export-dynamic -o check.wasm lib.o "embedded$suffix" &&
        exports=$(wasm-objdump -j Export -x check.wasm); } > build.txt 2>&1; then
      fail "$what: wasm-ld: $(cat build.txt)"
      return
    fi
    exports=$(sed -n 's/.*-> "\(.*\)"$/\1/p' <<< "$exports")
  elif [[ $way == firmware ]]; then
    return  # a bare-metal program exports nothing
  elif [[ $format == coff ]]; then
    write_expected
    if ! { clang-14 --target="$clang" -O1 -DLABEL="$label" -I. -c "$here/hidden_library.c" -o lib.obj &&
        clang-14 --target="$clang" -O1 -DLABEL="$label" -DALIGNMENT=16 -DEND_SYMBOL -I. \
          -c "$here/check_linked.c" -o check.obj; } > build.txt 2>&1; then
      fail "$what: clang: $(cat build.txt)"
      return
    fi
    local style status
    rm -f plain.exe
    for style in dll exe; do
      status=0
      if [[ $style == dll ]]; then
        lld-link "/machine:$machine" /dll /noentry /out:plain.dll lib.obj "embedded$suffix" > build.txt 2>&1 ||
          status=$?
      else
        lld-link "/machine:$machine" /entry:start /subsystem:console /nodefaultlib /out:plain.exe \
          check.obj "embedded$suffix" > build.txt 2>&1 || status=$?
      fi
      if [[ $status != 0 || -s build.txt ]]; then
        fail "$what: lld-link does not take the module into a $([[ $style == dll ]] && echo DLL || echo program) without a word: $(cat build.txt)"
      fi
    done
    if [[ $way == run && -f plain.exe ]]; then
      "${run[@]}" ./plain.exe && echo "$target, $what: lld-link's program ran" ||
        fail "$what: the program lld-link linked returned $?"
    fi
    # The library's export table as lld wrote it in MinGW style.
    lld-link -lldmingw "/machine:$machine" /dll /noentry /out:check.dll lib.obj "embedded$suffix" \
      > build.txt 2>&1 && exports=$(llvm-readobj-14 --coff-exports check.dll) ||
      { fail "$what: lld-link -lldmingw: $(cat build.txt)"; return; }
    exports=$(awk '/Name:/ { print $2 }' <<< "$exports")
  else
    # The dynamic library's exported symbols as ld64.lld wrote them.
    clang-14 --target="$clang" -O1 -DLABEL="$label" -I. -c "$here/hidden_library.c" -o lib.o &&
      ld64.lld-14 -arch "$arch" -platform_version macos 11.0 11.0 -dylib -o check.dylib lib.o \
        "embedded$suffix" > build.txt 2>&1 && exports=$(llvm-nm-14 -g --defined-only check.dylib) ||
      { fail "$what: ld64.lld: $(cat build.txt)"; return; }
    exports=$(awk '{ print $3 }' <<< "$exports" | sed 's/^_//')
  fi
  check_exports "$what" "$visibility" "$exports"
}

# The names a library exports, one a line, against the module's visibility.
check_exports() {  # what default|hidden exports
  local what=$1 visibility=$2 exports=$3
  grep -qx library_data <<< "$exports" || fail "$what: the library exports no library_data: $exports"
  local name exported names=("$label" "${label}_end")
  [[ $target == i386-windows || $way == wasm ]] || names+=("${label}_size")
  local before=$failures
  for name in "${names[@]}"; do
    exported=$(grep -cx "$name" <<< "$exports" || true)
    if [[ $visibility == hidden && $exported != 0 ]] || [[ $visibility == default && $exported == 0 ]]; then
      fail "$what: $name exported $exported times: $exports"
    fi
  done
  ((failures > before)) || echo "$target, $what: the library's exports are right"
}

emscripten=no
if [[ $way == wasm ]]; then
  # Emscripten builds its C library on first use; where emcc cannot run here
  # at all, say so and check the wasm-ld program alone.
  if command -v emcc > /dev/null && echo 'int x;' > probe.c && emcc -c probe.c -o probe.o > emcc.txt 2>&1; then
    emscripten=yes
  else
    echo "NOTE: emcc does not run here, so the Emscripten link is left out: $(tail -3 emcc.txt 2>/dev/null)"
  fi
fi

run_case 1
run_case 16 -e -z
run_case 8192 -r
run_case 4096
run_case 32 -r +section
# 16 KiB and 64 KiB pages (AArch64, POWER, Apple silicon, WebAssembly): every
# format but COFF declares alignments beyond 8192.
[[ $format != coff ]] && run_case 65536 -e
check_visibility default
check_visibility hidden

if [[ -n ${cxx:-} ]]; then
  # A C++ program with the header.
  write_module 16 && run_program "C++ program" "$cxx" -O1 -static -o check.exe -DLABEL="$label" -I. \
    "$here/check_header.cpp" "embedded$suffix"
fi

# LABEL_size, the object holding the byte count (i386-windows defines it only
# when asked), read from C in position-independent programs and in programs
# linked at a fixed address, by each linker of the target: GNU ld and ld.lld;
# on Windows GNU ld and lld in MinGW style (relocatable and fixed images) and
# lld-link in MSVC style (dynamic base and /fixed).
if [[ $way == run ]]; then
  size_options=()
  [[ $target == i386-windows ]] && size_options=(--size-symbol --safeseh)
  if ! write_module 4 "${size_options[@]}"; then
    fail "LABEL_size: quillbyte failed: $(cat report.txt)"
  else
    for linker in bfd $([[ $lld == yes ]] && echo lld); do
      for kind in position-independent fixed; do
        if [[ $format == elf && $kind == fixed ]]; then
          kind_flags=(-fno-pie -no-pie)
        elif [[ $format == elf ]]; then
          kind_flags=(-fPIE -pie)
        elif [[ $kind == fixed ]]; then
          kind_flags=(-Wl,--disable-dynamicbase)
        else
          kind_flags=(-Wl,--dynamicbase)
        fi
        run_program "LABEL_size ($linker, $kind)" "$cc" -B lld -fuse-ld=$linker "${kind_flags[@]}" -O1 \
          -o check.exe -DLABEL="$label" "$here/check_size.c" "embedded$suffix"
      done
    done
    if [[ $format == coff ]]; then
      write_expected
      symbol=$([[ $target == i386-windows ]] && echo _ || true)${label}_size
      if clang-14 --target="$clang" -O1 -DLABEL="$label" -DALIGNMENT=4 -DSIZE_SYMBOL="\"$symbol\"" -I. \
          -c "$here/check_linked.c" -o check.obj > build.txt 2>&1; then
        for kind in /dynamicbase /fixed; do
          if lld-link "/machine:$machine" /entry:start /subsystem:console /nodefaultlib "$kind" \
              /out:check.exe check.obj "embedded$suffix" > build.txt 2>&1; then
            status=0
            "${run[@]}" ./check.exe || status=$?
            [[ $status == 0 ]] && echo "$target, LABEL_size (lld-link $kind): read right" ||
              fail "LABEL_size (lld-link $kind): the program returned $status (7: a wrong count)"
          else
            fail "LABEL_size (lld-link $kind): $(cat build.txt)"
          fi
        done
      else
        fail "LABEL_size: clang: $(cat build.txt)"
      fi
    fi
  fi
fi

# One NASM source for every x86 target, through the NASM include alone.
if [[ -n $nasm_format ]]; then
  need nasm
  if ! { write_module 64 --nasm embedded.nasm &&
      nasm -f "$nasm_format" -I./ -o nasm_data.o "$here/nasm_data.asm"; } > build.txt 2>&1; then
    fail "NASM program: no include, or nasm -f $nasm_format failed: $(cat build.txt)"
  elif [[ $way == run ]]; then
    run_program "NASM program ($nasm_format)" "$cc" -O1 $([[ $target == i386-linux ]] && echo -no-pie) \
      -o check.exe -DVIA_NASM -DALIGNMENT=64 "$here/check_target.c" nasm_data.o "embedded$suffix"
  else
    # macho64: linked with the module, the routines resolve to the data.
    echo 'int start(void) { extern char* nasm_data(void); return nasm_data() != 0; }' > nasm_main.c
    if clang-14 --target="$clang" -O1 -c nasm_main.c -o nasm_main.o &&
      ld64.lld-14 -arch "$arch" -platform_version macos 11.0 11.0 -e _start -o check.exe nasm_main.o \
        nasm_data.o "embedded$suffix" > build.txt 2>&1; then
      echo "$target, NASM program ($nasm_format): linked"
    else
      fail "NASM program ($nasm_format): ld64.lld: $(cat build.txt)"
    fi
  fi
fi

# A section whose name says read-only holds read-only data without -r: GNU ld
# would otherwise make the program's .rodata writable and drop its RELRO. The
# program must come out as it does with -r.
if [[ $format == elf && $way == run ]]; then
  echo "extern const unsigned char $label[];
int main(void) { return $label[0] == 1234; }" > relro.c
  for read_only in "" -r; do
    if ! { write_module 16 $read_only --section .rodata.assets &&
        "$cc" -O1 -o "relro$read_only.exe" relro.c "embedded$suffix"; } > build.txt 2>&1; then
      fail "--section .rodata.assets $read_only: $(cat build.txt)"
    fi
    { readelf -SW "relro$read_only.exe" | sed 's/^ *\[ *[0-9]*\] *//' | awk '$1 == ".rodata" { print $1, $7 }'
      readelf -lW "relro$read_only.exe" | grep -o GNU_RELRO || true; } > "layout$read_only.txt"
  done
  if cmp -s layout.txt layout-r.txt; then
    echo "$target, --section .rodata.assets: the program's layout is as with -r: $(tr '\n' ' ' < layout.txt)"
  else
    fail "--section .rodata.assets without -r gives $(tr '\n' ' ' < layout.txt), with -r $(tr '\n' ' ' < layout-r.txt)"
  fi
fi

# Control-flow protection: a shared library of code compiled with it and the
# module keeps the marks, with GNU ld and ld.lld told to fail or warn where an
# input lacks them.
case $target in
  x86_64-linux | i386-linux | aarch64-linux)
    write_module 16
    echo 'extern const unsigned char embedded_data[];
const unsigned char* get(void) { return embedded_data; }' > protected.c
    if [[ $target == aarch64-linux ]]; then
      # (GNU ld 2.40 has no -z bti-report, and warns under -z force-bti.)
      protect=(-mbranch-protection=standard) report=(-z force-bti) feature="AArch64 feature: BTI, PAC"
    else
      protect=(-fcf-protection) report=(-z cet-report=error) feature="x86 feature: IBT, SHSTK"
    fi
    "$cc" "${protect[@]}" -O1 -fPIC -c protected.c -o protected.o
    for linker in bfd lld; do
      if if [[ $linker == bfd ]]; then
          "$cc" -shared -nostdlib -Wl,"$(IFS=,; echo "${report[*]}")" -o protected.so protected.o "embedded$suffix"
        else
          ld.lld-14 -shared "${report[@]}" $([[ $target == aarch64-linux ]] && echo -z bti-report=error) \
            -o protected.so protected.o "embedded$suffix"
        fi > build.txt 2>&1 && ! grep -qi "warn" build.txt &&
        readelf -n protected.so | grep "$feature" > /dev/null; then
        echo "$target, control-flow marks ($linker): kept ($feature)"
      else
        fail "control-flow marks ($linker): $(cat build.txt) $(readelf -n protected.so 2>&1 | grep -i feature)"
      fi
    done ;;
esac

# Float ABIs: code of one float ABI linked with a module that declares one,
# by GNU ld and by ld.lld. GNU ld refuses every mix. ld.lld refuses every
# RISC-V mix, but on ARM only where both objects declare their ABI: soft-float
# code from GCC (and clang) declares none, so ld.lld takes a hard-float module
# beside it.
fld_flags=()
case $target in
  arm-linux) fcc=arm-linux-gnueabihf-gcc fld=arm-linux-gnueabihf-ld
    soft_code=(-mfloat-abi=softfp) hard_code=(-mfloat-abi=hard) ;;
  arm-none-eabi) fcc=arm-none-eabi-gcc fld=arm-none-eabi-ld
    soft_code=(-mcpu=cortex-m3 -mthumb -mfloat-abi=soft)
    hard_code=(-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16) ;;
  riscv64-linux) fcc=riscv64-linux-gnu-gcc fld=riscv64-linux-gnu-ld
    soft_code=(-march=rv64imac -mabi=lp64) hard_code=(-march=rv64gc -mabi=lp64d) ;;
  riscv64-none-elf) fcc=riscv64-unknown-elf-gcc fld=riscv64-unknown-elf-ld
    soft_code=(-march=rv64imac -mabi=lp64) hard_code=(-march=rv64imafdc -mabi=lp64d) ;;
  riscv32-none-elf) fcc=riscv64-unknown-elf-gcc fld=riscv64-unknown-elf-ld fld_flags=(-m elf32lriscv)
    soft_code=(-march=rv32imac -mabi=ilp32) hard_code=(-march=rv32imafdc -mabi=ilp32d) ;;
  *) fcc= ;;
esac
if [[ -n $fcc ]]; then
  need "$fcc" "$fld" ld.lld-14
  echo "extern const unsigned char $label[];
float pass(float x) { return x; }
int _start(void) { return $label[0]; }" > float_code.c
  "$fcc" "${soft_code[@]}" -O1 -c float_code.c -o code_soft.o &&
    "$fcc" "${hard_code[@]}" -O1 -c float_code.c -o code_hard.o || fail "float ABIs: the code does not compile"
  # code ABI | module ABI | linker | link or refuse
  float_cases=(
    "soft soft bfd link" "hard hard bfd link" "soft hard bfd refuse" "hard soft bfd refuse"
    "soft soft lld link" "hard hard lld link" "hard soft lld refuse"
    "soft hard lld $([[ $target == arm* ]] && echo link || echo refuse)"
  )
  for case in "${float_cases[@]}"; do
    read -r code module linker want <<< "$case"
    what="$code-float code, --float-abi $module module, $linker"
    write_module 4 --float-abi "$module" || { fail "$what: quillbyte failed: $(cat report.txt)"; continue; }
    status=0
    if [[ $linker == bfd ]]; then
      "$fld" "${fld_flags[@]}" -o mix.elf "code_$code.o" "embedded$suffix" > build.txt 2>&1 || status=$?
    else
      ld.lld-14 -o mix.elf "code_$code.o" "embedded$suffix" > build.txt 2>&1 || status=$?
    fi
    if [[ $want == link && $status != 0 ]]; then
      fail "$what: not linked: $(cat build.txt)"
    elif [[ $want == refuse && $status == 0 ]]; then
      fail "$what: linked, though the float ABIs differ"
    elif [[ $want == refuse ]] && ! grep -Eqi "VFP|float" build.txt; then
      fail "$what: refused for another reason: $(cat build.txt)"
    else
      echo "$target, $what: $([[ $want == link ]] && echo linked || echo refused), as it must be"
    fi
  done
fi

# Mach-O: a program for the first macOS of the machine takes the module
# without a word about the module's minimum version.
if [[ $format == macho ]]; then
  oldest=$([[ $arch == x86_64 ]] && echo 10.4 || echo 11.0)
  write_module 4
  echo "extern const unsigned char $label[];
int start(void) { return $label[0]; }" > oldest.c
  if clang-14 --target="$arch-apple-macos$oldest" -O1 -c oldest.c -o oldest.o &&
    ld64.lld-14 -arch "$arch" -platform_version macos "$oldest" "$oldest" -e _start -o oldest.exe \
      oldest.o "embedded$suffix" > build.txt 2>&1 && ! grep -qi "warning" build.txt; then
    echo "$target, linked for macOS $oldest without a warning"
  else
    fail "linked for macOS $oldest: $(cat build.txt)"
  fi
fi

# Mach-O under -dead_strip: the terminator stays with the data when only the
# data is used, so a second module's data starts past it.
if [[ $format == macho ]]; then
  head -c 100 /dev/urandom > first.bin
  "$quillbyte" -t "$target" -a 1 -z -e -l first -m first.o first.bin > report.txt &&
    "$quillbyte" -t "$target" -a 1 -l second -m second.o first.bin > report.txt
  echo 'extern const unsigned char first[], second[];
int start(void) { return first[0] + second[0]; }' > strip.c
  if clang-14 --target="$clang" -O1 -c strip.c -o strip.o &&
    ld64.lld-14 -arch "$arch" -platform_version macos 11.0 11.0 -e _start -dead_strip -o strip.exe \
      strip.o first.o second.o > build.txt 2>&1; then
    first=$(llvm-nm-14 strip.exe | awk '$3 == "_first" { print $1 }')
    second=$(llvm-nm-14 strip.exe | awk '$3 == "_second" { print $1 }')
    if ((16#${second:-0} < 16#${first:-0} + 101)) && ((16#${second:-0} > 16#${first:-0})); then
      fail "-z under -dead_strip: the second data starts at 0x$second, inside the first's terminator at 0x$first + 100"
    else
      echo "$target, -z -e under -dead_strip: the terminator stays (0x$first, next data 0x$second)"
    fi
  else
    fail "-dead_strip: ld64.lld: $(cat build.txt)"
  fi
fi

if [[ $target == i386-windows ]]; then
  # lld-link's default /safeseh takes only modules that declare @feat.00; a
  # program without any C library, run under Wine, checks the data.
  need clang-14 lld-link python3
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read()
print("static const unsigned char expected[] = {%s};" % ",".join(map(str, d)))' "source data.bin" > expected.h
  if write_module 8192 --safeseh &&
    clang-14 --target=i686-pc-windows-msvc -O1 -DLABEL="$label" -DALIGNMENT=8192 -I. \
      -c "$here/check_linked.c" -o check.obj &&
    lld-link /machine:x86 /entry:start /subsystem:console /nodefaultlib /align:8192 \
      /out:check.exe check.obj "embedded$suffix" > build.txt 2>&1; then
    if wine ./check.exe; then
      echo "$target, --safeseh: linked under lld-link's default /safeseh and ran"
    else
      fail "--safeseh: the program returned $?"
    fi
  else
    fail "--safeseh: the module does not link under /safeseh: $(cat build.txt 2>/dev/null)"
  fi
  # Without the option lld-link must refuse it: the check above proves the mark.
  write_module 8192
  if lld-link /machine:x86 /entry:start /subsystem:console /nodefaultlib /align:8192 \
    /out:check.exe check.obj "embedded$suffix" > build.txt 2>&1; then
    fail "--safeseh: lld-link took a module without the mark, so the check proves nothing"
  fi
fi

if ((failures > 0)); then
  echo "$failures case(s) failed for $target"
  exit 1
fi
echo "all cases passed for $target"
