#!/usr/bin/env bash
# The MASM-name warning for both x86 Windows targets, against a MASM-syntax
# assembler (llvm-ml): each word of the table is given as the label; the
# warning comes exactly where the table says the target's assembler refuses
# the name, and where llvm-ml can judge (registers, operand sizes, plain
# names) it refuses or takes a reference to the include file's name as the
# table says. llvm-ml takes any instruction name as a symbol, and knows the
# x64 registers in 32-bit code too, so there the table alone speaks.
#   masm_names_test.sh QUILLBYTE
set -uo pipefail
quillbyte=$1
command -v llvm-ml-14 > /dev/null || { echo "FAIL: llvm-ml-14 is missing (scripts/deps.sh installs it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'abc' > data.bin
failures=0

# word | refused on i386 | refused on x64 | llvm-ml judges i386 | llvm-ml judges x64
cases=(
  # AVX registers and operand size: both assemblers' words.
  "ymm0 1 1 1 1" "ymm7 1 1 1 1" "YMM3 1 1 1 1" "ymmword 1 1 1 1"
  # The upper ones exist in 64-bit code only.
  "ymm8 0 1 0 1" "ymm15 0 1 0 1"
  # AVX-512 registers and operand size.
  "zmm0 1 1 1 1" "k1 1 1 1 1" "zmmword 1 1 1 1"
  # Instructions after SSE2: AVX, AVX2, FMA, SSE3 to SSE4.2, AES, bit
  # manipulation, state saving.
  "vmovdqa 1 1 0 0" "vzeroupper 1 1 0 0" "vpbroadcastd 1 1 0 0" "vfmadd231ps 1 1 0 0"
  "vpxor 1 1 0 0" "pshufb 1 1 0 0" "ptest 1 1 0 0" "pcmpistri 1 1 0 0" "aesenc 1 1 0 0"
  "popcnt 1 1 0 0" "lzcnt 1 1 0 0" "andn 1 1 0 0" "pdep 1 1 0 0" "crc32 1 1 0 0"
  "xsave 1 1 0 0" "xgetbv 1 1 0 0" "rdrand 1 1 0 0" "movbe 1 1 0 0"
  # The 386's test registers: gone from 64-bit code.
  "tr3 1 0 0 1" "tr7 1 0 0 1"
  # Registers both refuse, as before.
  "eax 1 1 1 1" "xmm7 1 1 1 1"
  # Names both take.
  "blob_bin 0 0 1 1" "vmov 0 0 1 1" "vemms 0 0 1 1" "vfmadd 0 0 1 1" "tr8 0 0 1 1"
  "ymm 0 0 1 1" "ymm0_data 0 0 1 1"
)
for case in "${cases[@]}"; do
  read -r word want32 want64 judge32 judge64 <<< "$case"
  for bits in 32 64; do
    target=$([[ $bits == 32 ]] && echo i386-windows || echo x86_64-windows)
    want=$([[ $bits == 32 ]] && echo "$want32" || echo "$want64")
    judge=$([[ $bits == 32 ]] && echo "$judge32" || echo "$judge64")
    rm -f module.obj module.inc
    "$quillbyte" -t "$target" -l "$word" -m module.obj data.bin > out.txt 2> err.txt ||
      { echo "FAIL: $word ($target): quillbyte failed: $(cat err.txt)"; failures=$((failures + 1)); continue; }
    warned=$(grep -c "MASM-syntax assemblers will not take" err.txt)
    if [[ $warned != "$want" ]]; then
      echo "FAIL: $word ($target): $([[ $want == 1 ]] && echo "no warning" || echo "a warning: $(cat err.txt)")"
      failures=$((failures + 1))
    fi
    [[ $judge == 1 ]] || continue
    # llvm-ml 14 lacks EXTERNDEF; EXTERN declares the name alike.
    { [[ $bits == 32 ]] && printf '.686\n.model flat\n'
      printf '.code\n'
      sed 's/^EXTERNDEF /EXTERN /' module.inc
      printf 'f proc\nlea eax, %s\nret\nf endp\nEND\n' "$word"; } > use.asm
    refused=0
    llvm-ml-14 -m"$bits" /c /Fo use.obj use.asm > ml.txt 2>&1 || refused=1
    if [[ $refused != "$want" ]]; then
      echo "FAIL: $word ($target): llvm-ml $([[ $refused == 1 ]] && echo "refuses it: $(head -3 ml.txt)" || echo "takes it")"
      failures=$((failures + 1))
    fi
  done
done

if ((failures > 0)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
