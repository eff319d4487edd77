#!/usr/bin/env bash
# The real toolchains of one target as clients of the objects quillbyte writes
# for it: for several alignments and options, a C program that includes the
# header is linked with the module and run (natively, under qemu-user or under
# Wine), or, where nothing here runs the target, linked with lld and read back
# with the LLVM tools. Some targets add a C++ program, a NASM program and a
# SafeSEH link.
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
#   run    the program runs here (prefix: how to start it)
#   lld    linked with lld-link or ld64.lld and read back, since nothing runs it
suffix=.o
run=()
case $target in
  i386-windows) way=run cc=i686-w64-mingw32-gcc cxx=i686-w64-mingw32-g++ suffix=.obj run=(wine) ;;
  x86_64-windows) way=run cc=x86_64-w64-mingw32-gcc cxx=x86_64-w64-mingw32-g++ suffix=.obj run=(wine) ;;
  x86_64-linux) way=run cc=gcc cxx=g++ ;;
  i386-linux) way=run cc=i686-linux-gnu-gcc run=(qemu-i386-static -L /usr/i686-linux-gnu) ;;
  aarch64-linux) way=run cc=aarch64-linux-gnu-gcc run=(qemu-aarch64-static -L /usr/aarch64-linux-gnu) ;;
  arm-linux) way=run cc=arm-linux-gnueabihf-gcc run=(qemu-arm-static -L /usr/arm-linux-gnueabihf) ;;
  riscv64-linux) way=run cc=riscv64-linux-gnu-gcc run=(qemu-riscv64-static -L /usr/riscv64-linux-gnu) ;;
  aarch64-windows) way=lld clang=aarch64-pc-windows-msvc suffix=.obj ;;
  x86_64-macos) way=lld clang=x86_64-apple-macos11 arch=x86_64 ;;
  aarch64-macos) way=lld clang=aarch64-apple-macos11 arch=arm64 ;;
  *) echo "FAIL: no way to test the target $target"; exit 1 ;;
esac
case $target in
  *-windows) format=coff ;;
  *-linux) format=elf ;;
  *-macos) format=macho ;;
esac
if [[ $way == run ]]; then
  need "$cc" ${run[0]:+"${run[0]}"}
else
  need clang-14 lld-link ld64.lld-14 llvm-nm-14 python3
fi
need llvm-readobj-14 llvm-nm-14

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
check_section() {  # alignment read-only(0/1)
  local align=$1 readonly=$2 sections
  sections=$(llvm-readobj-14 --sections "embedded$suffix")
  local want_name want_align writable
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
      segment=$([[ $readonly == 1 ]] && echo __TEXT || echo __DATA)
      grep -q "Segment: $segment " <<< "$sections" || fail "align $align: the section is not in $segment" ;;
  esac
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
  if python3 "$here/image_bytes.py" check.exe "$address" 4099 > linked.bin && cmp -s linked.bin "source data.bin"; then
    echo "$target, $what: linked, 4099 bytes at 0x$address, aligned to $align"
  else
    fail "$what: the linked program's bytes at 0x$address differ from the source"
  fi
}

# One case: an alignment and the options that go with it.
run_case() {  # alignment options...
  local align=$1
  shift
  local what="align $align${*:+ $*}" defines=() readonly=0 end=0 option
  for option; do
    case $option in
      -r) readonly=1 ;;
      -e) defines+=(-DEND_SYMBOL) end=1 ;;
      -z) defines+=(-DZERO_TERMINATED) ;;
    esac
  done
  if ! write_module "$align" "$@"; then
    fail "$what: quillbyte failed: $(cat report.txt)"
    return
  fi
  check_section "$align" "$readonly"
  if [[ $way == lld ]]; then
    link_and_read "$what" "$align" "$end"
    return
  fi
  [[ $readonly == 1 && $format == elf ]] && defines+=(-DEXPECT_WRITE_FAULT)
  run_program "$what" "$cc" -O1 -o check.exe -DLABEL="$label" -DALIGNMENT="$align" "${defines[@]}" \
    -I. "$here/check_target.c" "embedded$suffix"
}

# Visibility: the data's symbols are exported from a shared library (DLL) the
# module is linked into by default, and never with --visibility hidden.
check_visibility() {  # default|hidden
  local visibility=$1 what="--visibility $1"
  if ! write_module 16 -e --visibility "$visibility"; then
    fail "$what: quillbyte failed: $(cat report.txt)"
    return
  fi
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
    return
  fi
  # Where nothing runs the target: the library's export table as lld wrote it.
  local exports
  if [[ $format == coff && $visibility == hidden ]]; then
    # lld takes the directive that keeps names out of a DLL's exports from
    # version 16 on (GNU ld from 2.40, shown on x86 above); lld 14 refuses it,
    # so here the directive is looked for in the module instead.
    llvm-readobj-14 --sections "embedded$suffix" | grep -q 'Name: .drectve' ||
      fail "$what: the module has no .drectve section"
    grep -qaF " -exclude-symbols:\"$label\" -exclude-symbols:\"${label}_end\"" "embedded$suffix" ||
      fail "$what: the module has no directive naming $label and ${label}_end"
    return
  fi
  if [[ $format == coff ]]; then
    clang-14 --target="$clang" -O1 -DLABEL="$label" -I. -c "$here/hidden_library.c" -o lib.obj &&
      lld-link -lldmingw /machine:arm64 /dll /noentry /out:check.dll lib.obj "embedded$suffix" \
        > build.txt 2>&1 && exports=$(llvm-readobj-14 --coff-exports check.dll) ||
      { fail "$what: lld-link: $(cat build.txt)"; return; }
    exports=$(awk '/Name:/ { print $2 }' <<< "$exports")
  else
    clang-14 --target="$clang" -O1 -DLABEL="$label" -I. -c "$here/hidden_library.c" -o lib.o &&
      ld64.lld-14 -arch "$arch" -platform_version macos 11.0 11.0 -dylib -o check.dylib lib.o \
        "embedded$suffix" > build.txt 2>&1 && exports=$(llvm-nm-14 -g --defined-only check.dylib) ||
      { fail "$what: ld64.lld: $(cat build.txt)"; return; }
    exports=$(awk '{ print $3 }' <<< "$exports" | sed 's/^_//')
  fi
  grep -qx library_data <<< "$exports" || fail "$what: the library exports no library_data: $exports"
  local name exported
  for name in "$label" "${label}_end"; do
    exported=$(grep -cx "$name" <<< "$exports" || true)
    if [[ $visibility == hidden && $exported != 0 ]] || [[ $visibility == default && $exported == 0 ]]; then
      fail "$what: $name exported $exported times: $exports"
    fi
  done
  echo "$target, $what: the library's exports are right"
}

run_case 1
run_case 16 -e -z
run_case 8192 -r
run_case 4096
check_visibility default
check_visibility hidden

case $target in
  i386-windows | x86_64-linux)
    # A C++ program with the header.
    write_module 16 && run_program "C++ program" "$cxx" -O1 -static -o check.exe -DLABEL="$label" -I. \
      "$here/check_header.cpp" "embedded$suffix"
    # A NASM program with the NASM include.
    need nasm
    nasm_format=$([[ $target == i386-windows ]] && echo win32 || echo elf64)
    symbol=$([[ $target == i386-windows ]] && echo "_$label" || echo "$label")
    if write_module 64 --nasm embedded.nasm && grep -q "^extern $symbol"$'\r'"\?\$" embedded.nasm &&
      nasm -f "$nasm_format" -DDATA="$symbol" -DSIZE="${label}_size" -I./ -o nasm_data.o "$here/nasm_data.asm"; then
      run_program "NASM program" "$cc" -O1 -o check.exe -DVIA_NASM -DALIGNMENT=64 \
        "$here/check_target.c" nasm_data.o "embedded$suffix"
    else
      fail "NASM program: no include naming $symbol, or nasm failed"
    fi ;;
esac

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
