/* Linked with a module quillbyte wrote for the target this is compiled for:
   checks the bytes at the label against the source file, the byte count the
   header gives, the address's alignment and, when asked, the end symbol, the
   zero byte after the data, and that writing to read-only data faults.
   Built with -DLABEL=name -DALIGNMENT=n beside the header embedded.h, or with
   -DVIA_NASM to reach the data through the NASM routines nasm_data.asm. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define PASTE(a, b) a##b
#define NAME(a, b) PASTE(a, b)

#ifdef VIA_NASM
const unsigned char* nasm_data(void);
unsigned long nasm_size(void);
#define DATA nasm_data()
#define SIZE nasm_size()
static unsigned char want[1 << 16];
#else
#include "embedded.h"
#define DATA LABEL
#define SIZE NAME(LABEL, _size)
/* The count is a compile-time constant: it sizes this array. */
static unsigned char want[SIZE + 1];
#endif

#ifdef EXPECT_WRITE_FAULT
#include <signal.h>
#include <unistd.h>
static void Faulted(int signal) {
  static const char message[] = "writing to the data faulted, as it must\n";
  (void)signal;
  if (write(1, message, sizeof message - 1) < 0) _exit(1);
  _exit(0);
}
#endif

int main(int argc, char** argv) {
  FILE* source;
  size_t size;
  if (argc != 2) {
    fprintf(stderr, "usage: check_target SOURCE\n");
    return 2;
  }
  source = fopen(argv[1], "rb");
  if (source == NULL) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  size = fread(want, 1, sizeof want, source);
  fclose(source);
  if (size != (size_t)SIZE) {
    printf("FAIL: the count says %lu bytes, the source has %lu\n", (unsigned long)SIZE,
           (unsigned long)size);
    return 1;
  }
  if (memcmp(DATA, want, size) != 0) {
    printf("FAIL: the bytes at the label differ from the source\n");
    return 1;
  }
  if ((uintptr_t)DATA % ALIGNMENT != 0) {
    printf("FAIL: data at %p is not aligned to %d\n", (const void*)DATA, ALIGNMENT);
    return 1;
  }
#ifdef END_SYMBOL
  if (NAME(LABEL, _end) != DATA + SIZE) {
    printf("FAIL: the end symbol is %p, the data ends at %p\n", (const void*)NAME(LABEL, _end),
           (const void*)(DATA + SIZE));
    return 1;
  }
#endif
#ifdef ZERO_TERMINATED
  if (DATA[SIZE] != 0) {
    printf("FAIL: no zero byte after the data\n");
    return 1;
  }
#endif
  printf("ok: %lu bytes at %p, aligned to %d\n", (unsigned long)size, (const void*)DATA, ALIGNMENT);
#ifdef EXPECT_WRITE_FAULT
  fflush(stdout);
  signal(SIGSEGV, Faulted);
  signal(SIGBUS, Faulted);
  ((volatile unsigned char*)DATA)[size / 2] ^= 1;
  printf("FAIL: the read-only data took a write\n");
  return 1;
#else
  return 0;
#endif
}
