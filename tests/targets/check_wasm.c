/* Linked with a WebAssembly module quillbyte wrote: hands the data's address,
   the header's byte count and, when asked, the end symbol's address to the
   Node.js script check_wasm.js, which checks them against the source file.
   Built with -DLABEL=name beside the header embedded.h. */
#include "embedded.h"

#define PASTE(a, b) a##b
#define NAME(a, b) PASTE(a, b)

const unsigned char* data(void) { return LABEL; }
unsigned long size(void) { return NAME(LABEL, _size); }
#ifdef END_SYMBOL
const unsigned char* end(void) { return NAME(LABEL, _end); }
#endif
