; Reaches the data through the NASM include alone: nasm_data returns its
; address, nasm_size its byte count. DATA is the symbol as the object spells
; it; FUNC(name) the C name of a routine on this target.
%include "embedded.nasm"

%ifidn __OUTPUT_FORMAT__, win32
  %define FUNC(name) _ %+ name
  bits 32
%else
  %define FUNC(name) name
  bits 64
  default rel
%endif

section .text
global FUNC(nasm_data)
global FUNC(nasm_size)

FUNC(nasm_data):
%ifidn __OUTPUT_FORMAT__, win32
  mov eax, DATA
%else
  lea rax, [DATA]
%endif
  ret

FUNC(nasm_size):
  mov eax, SIZE
  ret

%ifidn __OUTPUT_FORMAT__, elf64
section .note.GNU-stack noalloc noexec nowrite progbits
%endif
