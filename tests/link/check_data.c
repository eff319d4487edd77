/* Linked with an object module written by quillbyte: checks that the label
   addresses the source's bytes, that the include file's count matches, and
   that the data sits on the chosen alignment. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern const unsigned char LABEL[];

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: check_data SOURCE\n");
    return 2;
  }
  FILE* source = fopen(argv[1], "rb");
  if (source == NULL) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  static unsigned char want[1 << 20];
  const size_t size = fread(want, 1, sizeof want, source);
  fclose(source);
  if (size != (size_t)EXPECTED_SIZE) {
    fprintf(stderr, "FAIL: the include file says %lu bytes, the source has %lu\n",
            (unsigned long)EXPECTED_SIZE, (unsigned long)size);
    return 1;
  }
  if (memcmp(LABEL, want, size) != 0) {
    fprintf(stderr, "FAIL: the bytes at the label differ from the source\n");
    return 1;
  }
  if ((uintptr_t)LABEL % ALIGNMENT != 0) {
    fprintf(stderr, "FAIL: data at %p is not aligned to %d\n", (const void*)LABEL, ALIGNMENT);
    return 1;
  }
  printf("ok: %lu bytes at %p, aligned to %d\n", (unsigned long)size, (const void*)LABEL, ALIGNMENT);
  return 0;
}
