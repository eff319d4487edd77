/* The embedded file's length and a checksum of its bytes, printed where the
   program runs (WebAssembly under Node.js); bare-metal builds only link. */
#include "data_bin.h"

unsigned long checksum(void) {
  unsigned long sum = 0, i;
  for (i = 0; i < data_bin_size; ++i) sum = (sum * 31 + data_bin[i]) & 0xFFFFFFFFul;
  return sum;
}

#ifdef __EMSCRIPTEN__
#include <stdio.h>
int main(void) {
  printf("%lu %lu\n", (unsigned long)data_bin_size, checksum());
  return 0;
}
#else
int main(void) { return checksum() == 0; }
#endif
