#!/usr/bin/env bash
# The manual's table of targets says what the target list says: the same
# targets in the same order, the default marked, each one's format, default
# float ABI and the files written by default.
#   doc_table_test.sh TARGET_LIST TARGETS_PAGE
set -uo pipefail
list=$1 page=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The words of the list's lines: name format machine suffix safeseh outputs float.
mapfile -t listed < <(grep -v '^#' "$list" | awk 'NF { print $1, $2, $3, $4, $5, $6, $7 }')
# The table's rows: the cells between the '|'s, trimmed.
mapfile -t rows < <(grep -E '^\| `[^`]+`' "$page")
[[ ${#listed[@]} -gt 0 ]] || fail "no targets read from $list"
[[ ${#rows[@]} -eq ${#listed[@]} ]] ||
  fail "the table has ${#rows[@]} targets, the list ${#listed[@]}"

previous_written=
for ((i = 0; i < ${#listed[@]} && i < ${#rows[@]}; i++)); do
  read -r name format machine suffix safeseh outputs float <<< "${listed[$i]}"
  IFS='|' read -r _ target_cell format_cell _ _ written_cell _ <<< "${rows[$i]}"
  shown=$(sed -E 's/^ *`([^`]*)`.*/\1/' <<< "$target_cell")
  [[ $shown == "$name" ]] || { fail "row $((i + 1)) is $shown, the list's line $((i + 1)) $name"; continue; }
  # The first target is the default, and only it says so.
  if { ((i == 0)) && [[ $target_cell != *'(default)'* ]]; } ||
     { ((i > 0)) && [[ $target_cell == *'(default)'* ]]; }; then
    fail "$name: '(default)' belongs to the first target only"
  fi
  case $format in
    coff) want='PE/COFF' ;;
    elf) want='ELF' ;;
    macho) want='Mach-O' ;;
    wasm) want='WebAssembly' ;;
    *) want="?$format" ;;
  esac
  [[ $format_cell == *"$want"* ]] || fail "$name: the format cell '$format_cell' does not say $want"
  # The default float ABI, as ARM (hard-float, soft-float) and RISC-V (lp64d,
  # ilp32f, lp64) name it.
  if [[ $float != - ]]; then
    default_float=${float%%,*}
    case $machine:$default_float in
      arm:*) want="$default_float-float" ;;
      riscv32:*) want=ilp32 ;;
      riscv64:*) want=lp64 ;;
    esac
    [[ $machine == riscv* && $default_float == hard ]] && want+=d
    [[ $machine == riscv* && $default_float == single ]] && want+=f
    grep -qE "(^|[ ,])$want([ ,]|\$)" <<< "$format_cell" ||
      fail "$name: the format cell '$format_cell' does not name the default float ABI $want"
  fi
  # What a run writes by default: the module, a MASM include, a C header.
  written="logo_png$suffix"
  [[ ,$outputs, == *,masm,* ]] && written+=" masm"
  [[ ,$outputs, == *,header,* ]] && written+=" header"
  if [[ $written_cell == *'the same'* ]]; then
    [[ $written == "$previous_written" ]] ||
      fail "$name: 'the same' files as the row before, but the list says otherwise ($written)"
  else
    [[ $written_cell == *"\`logo_png$suffix\`"* ]] || fail "$name: the module is not logo_png$suffix"
    has_masm=no has_header=no
    [[ $written_cell == *'MASM include'* ]] && has_masm=yes
    [[ $written_cell == *'C header'* ]] && has_header=yes
    want_masm=no want_header=no
    [[ $written == *masm* ]] && want_masm=yes
    [[ $written == *header* ]] && want_header=yes
    [[ $has_masm == "$want_masm" ]] || fail "$name: MASM include written by default: table $has_masm, list $want_masm"
    [[ $has_header == "$want_header" ]] || fail "$name: C header written by default: table $has_header, list $want_header"
  fi
  previous_written=$written
done

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "all passed (${#listed[@]} targets)"
