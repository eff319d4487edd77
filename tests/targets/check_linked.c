/* A program without any C library that compares the data with the bytes
   compiled into it (expected.h, written from the source) and returns 0 when
   every byte, the count, the alignment and, when asked, the end and the zero
   after the data match. For targets no machine here runs, linking it shows
   the object fits the target's linker and the test reads the linked
   program's data with the LLVM tools; bare-metal programs run it under
   qemu-user (firmware_start.c). With -DSIZE_SYMBOL="name" it also reads
   LABEL_size, the object holding the count, by the name its symbol has in the
   object (the header's constant takes its C name). */
#include "embedded.h"
#include "expected.h"

#define PASTE(a, b) a##b
#define NAME(a, b) PASTE(a, b)

/* The header's count is the source's size, known at compile time. */
typedef char count_matches_source[NAME(LABEL, _size) == sizeof expected ? 1 : -1];

#ifdef SIZE_SYMBOL
extern const __SIZE_TYPE__ size_object __asm__(SIZE_SYMBOL);
#endif

int start(void) {
  const volatile unsigned char* data = LABEL;
  unsigned long i;
  for (i = 0; i < sizeof expected; ++i) {
    if (data[i] != expected[i]) return 3;
  }
  if ((__UINTPTR_TYPE__)LABEL % ALIGNMENT != 0) return 4;
#ifdef END_SYMBOL
  if (NAME(LABEL, _end) != LABEL + sizeof expected) return 5;
#endif
#ifdef ZERO_TERMINATED
  if (data[sizeof expected] != 0) return 6;
#endif
#ifdef SIZE_SYMBOL
  if (*(const volatile __SIZE_TYPE__*)&size_object != sizeof expected) return 7;
#endif
  return 0;
}
