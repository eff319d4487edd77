/* A bare-metal memory map: code in flash, the embedded data in a region of its
   own (external flash, say), RAM for variables. The data's section is the one
   quillbyte was told (--section .assets); where the module has LABEL_end, a
   script beside this one has the linker work out the byte count from it. The
   addresses suit qemu-user, which loads each segment where it asks to be. */
ENTRY(_start)
MEMORY {
  FLASH (rx) : ORIGIN = 0x00100000, LENGTH = 1M
  EXTFLASH (r) : ORIGIN = 0x30000000, LENGTH = 8M
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 1M
}
SECTIONS {
  .text : { *(.text*) *(.rodata*) *(.srodata*) } > FLASH
  .assets : { KEEP(*(.assets)) } > EXTFLASH
  .data : { *(.data*) *(.sdata*) } > RAM
  .bss : { *(.bss*) *(.sbss*) *(COMMON) } > RAM
  /DISCARD/ : { *(.note.GNU-stack) *(.comment) }
}
