; Reaches the data through the NASM include alone, with the same source for
; every x86 target: the include defines the label as the symbol the object
; spells. nasm_data returns the data's address, nasm_size its byte count;
; FUNC(name) is the C name of a routine on the target.
%include "embedded.nasm"

%ifidn __OUTPUT_FORMAT__, win32
  %define FUNC(name) _ %+ name
  %define WIDE 0
%elifidn __OUTPUT_FORMAT__, elf32
  %define FUNC(name) name
  %define WIDE 0
%elifidn __OUTPUT_FORMAT__, macho64
  %define FUNC(name) _ %+ name
  %define WIDE 1
%else
  %define FUNC(name) name
  %define WIDE 1
%endif

%if WIDE
  bits 64
  default rel
%else
  bits 32
%endif

section .text
global FUNC(nasm_data)
global FUNC(nasm_size)

FUNC(nasm_data):
%if WIDE
  lea rax, [embedded_data]
%else
  mov eax, embedded_data
%endif
  ret

FUNC(nasm_size):
  mov eax, embedded_data_size
  ret

%ifidn __OUTPUT_FORMAT__, elf64
section .note.GNU-stack noalloc noexec nowrite progbits
%elifidn __OUTPUT_FORMAT__, elf32
section .note.GNU-stack noalloc noexec nowrite progbits
%endif
