/* For targets no machine here runs: a program without any C library that
   uses a bundle's lookups, so that linking it shows the header and the
   module fit the target's compiler and linker. The test then reads the
   bundle from the linked program (linked_bundle.py). */
#include <string.h>

#include "assets.h"
#include "more.h"

int memcmp(const void *a, const void *b, size_t count) {
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  size_t i;
  for (i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char *text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

void *memcpy(void *to, const void *from, size_t count) {
  unsigned char *x = (unsigned char *)to;
  const unsigned char *y = (const unsigned char *)from;
  size_t i;
  for (i = 0; i < count; ++i) x[i] = y[i];
  return to;
}

void *memset(void *to, int value, size_t count) {
  unsigned char *x = (unsigned char *)to;
  size_t i;
  for (i = 0; i < count; ++i) x[i] = (unsigned char)value;
  return to;
}

int start(void) {
  size_t first = 0;
  if (assets_find("img/logo.png").data == NULL) return 1;
  if (assets_find_prefix("img/", &first) == 0) return 2;
  if (assets_find("no such file").data != NULL) return 3;
  return more_count() == 1 ? 0 : 4;
}
