#!/usr/bin/env bash
# The target options on the command line: what each combination writes, and
# the ones that cannot go together refused with their exit code and a message
# that says why, with nothing written.
#   options_test.sh QUILLBYTE
set -uo pipefail
quillbyte=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'abc' > data.bin
failures=0

# exit code | message fragment ("" for none) | arguments
cases=(
  "0||-t arm-none-eabi --section .rodata.assets --float-abi soft"
  "0||-t s390x-linux --section extflash"
  "0||-t aarch64-macos --section __DATA,__assets"
  "0||-t riscv32-none-elf --float-abi single"
  "0||-t wasm32 --no-size-symbol --visibility hidden"
  "0||-t i386-windows --size-symbol --visibility hidden"
  "1|is not SEGMENT,section|-t aarch64-macos --section __assets"
  "1|is a section every module holds|-t x86_64-linux --section .symtab"
  "1|starts with '/'|-t x86_64-windows --section /4"
  "1|for ARM and RISC-V ELF targets only, not for x86_64-linux|-t x86_64-linux --float-abi soft"
  "1|a RISC-V one, not one of arm-none-eabi|-t arm-none-eabi --float-abi single"
  "1|its modules hold the data's segment alone|-t wasm32 --size-symbol"
  "1|NASM cannot assemble for aarch64-windows|-t aarch64-windows --nasm data.nasm"
  "0||-t x86_64-windows --visibility hidden -l 'a\"b'"
  "2|visibility 'public' is not one of hidden, default|--visibility public"
  "2|float ABI 'double' is not one of soft, single, hard|-t riscv64-none-elf --float-abi double"
  "2|cannot both be given|--size-symbol --no-size-symbol"
  "2|unknown target 'x86\\x1B[2Jlinux'|-t \$'x86\\e[2Jlinux'"
  "2|alignment '1\\x0A6' is not one of|-a \$'1\\n6'"
  "1|the section name '.a\\x1B[31m' holds a control character|-t x86_64-linux --section \$'.a\\e[31m'"
  # Names the linker or loader gives a meaning of its own, per format.
  "1|the section name '.eh_frame' is reserved|-t x86_64-linux --section .eh_frame"
  "1|the section name '.init_array' is reserved|-t aarch64-linux --section .init_array"
  "1|the section name '.tdata.assets' is reserved|-t arm-linux --section .tdata.assets"
  "1|the section name '.bss' is reserved|-t riscv64-none-elf --section .bss"
  "1|the section name '.CRT\$XCU' is reserved|-t x86_64-windows --section '.CRT\$XCU'"
  "1|the section name '.idata\$2' is reserved|-t i386-windows --section '.idata\$2'"
  "1|the section name '.reloc' is reserved|-t aarch64-windows --section .reloc"
  "1|the section name '__DATA,__mod_init_func' is reserved|-t x86_64-macos --section __DATA,__mod_init_func"
  "1|the section name '.tdata' is reserved|-t wasm32 --section .tdata"
  "0||-t x86_64-linux --section .init_arrays"
  "0||-t x86_64-windows --section .CRTX"
  "2|--section needs a name|--section ''"
  "2|--section needs a name|--bundle b -t x86_64-linux --section="
  # Alignments beyond 8192 where the format declares them; COFF stops at 8192.
  "0||-t aarch64-linux -a 65536"
  "0||-t aarch64-macos -a 16384"
  "0||-t wasm32 -a 32768"
  "0||-t x86_64-windows -a 8192"
  "2|alignment 16384 is more than COFF objects can declare|-t x86_64-windows -a 16384"
  "2|alignment 16384 is more than COFF objects can declare|-a 16384"
  "2|alignment '131072' is not one of 1 2 4 8|-t x86_64-linux -a 131072"
  "2|alignment '016384' is not one of|-t x86_64-linux -a 016384"
)
for case in "${cases[@]}"; do
  IFS='|' read -r want message args <<< "$case"
  rm -rf out && mkdir out
  eval "set -- $args" || exit 1
  "$quillbyte" "$@" -C out -m module.o data.bin > out.txt 2> err.txt
  status=$?
  if [[ $status != "$want" ]]; then
    echo "FAIL: $args: exit $status, not $want: $(cat err.txt)"
    failures=$((failures + 1))
  elif [[ -n $message ]] && ! grep -qF -- "$message" err.txt; then
    echo "FAIL: $args: the message lacks '$message': $(cat err.txt)"
    failures=$((failures + 1))
  elif [[ $want != 0 && -n $(ls -A out) ]]; then
    echo "FAIL: $args: refused, but wrote $(ls -A out)"
    failures=$((failures + 1))
  elif [[ $want == 0 && ! -s out/module.o ]]; then
    echo "FAIL: $args: no module written: $(cat err.txt)"
    failures=$((failures + 1))
  fi
done

# A missing source's name is shown with its control characters as \xNN.
"$quillbyte" -C out -l x $'no\e[31mpe' 2> err.txt
grep -qF "no\x1B[31mpe': " err.txt ||
  { echo "FAIL: a missing source with a control character: $(cat -v err.txt)"; failures=$((failures + 1)); }

# --list-targets: one line per target, name format machine, each target the
# program takes.
"$quillbyte" --list-targets > list.txt || { echo "FAIL: --list-targets exited $?"; failures=$((failures + 1)); }
while read -r name format machine rest; do
  if [[ -z $machine || -n $rest || ! $format =~ ^(coff|elf|macho|wasm)$ ]]; then
    echo "FAIL: --list-targets line '$name $format $machine $rest'"
    failures=$((failures + 1))
  elif ! "$quillbyte" -q -t "$name" -C out -m "$name.o" --no-include data.bin 2> err.txt; then
    echo "FAIL: $name is listed but not taken: $(cat err.txt)"
    failures=$((failures + 1))
  fi
done < list.txt
[[ $(wc -l < list.txt) -gt 1 ]] || { echo "FAIL: --list-targets printed $(cat list.txt)"; failures=$((failures + 1)); }

if ((failures > 0)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
