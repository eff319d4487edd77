/* The byte count as programs without the C header get it: the module's
   absolute LABEL_size, whose address is the count, and the symbol
   counted_bytes that a linker script sets from it (size_script.ld). Linked at
   a fixed address: a position-independent executable would move both.
   Built with -DLABEL=name; returns 0 when both are the source's size.
     check_size SOURCE */
#include <stdio.h>

#define PASTE(a, b) a##b
#define NAME(a, b) PASTE(a, b)

extern const char NAME(LABEL, _size)[];
extern const char counted_bytes[];

int main(int argc, char** argv) {
  FILE* source;
  unsigned long size = 0;
  if (argc != 2 || (source = fopen(argv[1], "rb")) == NULL) return 2;
  while (fgetc(source) != EOF) ++size;
  fclose(source);
  if ((unsigned long)NAME(LABEL, _size) != size || (unsigned long)counted_bytes != size) {
    printf("FAIL: the symbol says %lu, the linker script %lu, the source has %lu\n",
           (unsigned long)NAME(LABEL, _size), (unsigned long)counted_bytes, size);
    return 1;
  }
  printf("ok: LABEL_size and the linker script's copy are %lu\n", size);
  return 0;
}
