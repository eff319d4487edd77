// Prints the program's C name for each argument, one a line: what the core
// makes of a text the CMake package turns into a label too.
#include <cstdio>

#include "names.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::printf("%s\n", quillbyte::CNameFor(argv[i]).c_str());
  return 0;
}
