/* A shared library (DLL) that holds the module's data and hands it out
   through functions, so that the program loading it can tell whether the
   data's own symbol was exported as well. On Windows no name is marked for
   export, so the linker exports every global symbol it is not told to leave
   out. Built with -DLABEL=name beside the header embedded.h. */
#include "embedded.h"

#define PASTE(a, b) a##b
#define NAME(a, b) PASTE(a, b)

const unsigned char* library_data(void) { return LABEL; }
unsigned long library_size(void) { return NAME(LABEL, _size); }
