/* The byte count as programs without the C header get it: LABEL_size, an
   object holding the count as a size_t, read the same in programs linked at
   a fixed address and in position-independent ones.
   Built with -DLABEL=name; returns 0 when it is the source's size.
     check_size SOURCE */
#include <stddef.h>
#include <stdio.h>

#define PASTE(a, b) a##b
#define NAME(a, b) PASTE(a, b)

extern const size_t NAME(LABEL, _size);

int main(int argc, char** argv) {
  FILE* source;
  unsigned long size = 0;
  if (argc != 2 || (source = fopen(argv[1], "rb")) == NULL) return 2;
  while (fgetc(source) != EOF) ++size;
  fclose(source);
  if (NAME(LABEL, _size) != size) {
    printf("FAIL: LABEL_size says %lu, the source has %lu\n", (unsigned long)NAME(LABEL, _size),
           size);
    return 1;
  }
  printf("ok: LABEL_size is %lu\n", size);
  return 0;
}
