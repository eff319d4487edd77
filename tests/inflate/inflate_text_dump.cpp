// Writes the decoder's text as the program pastes it into bundle headers.
#include <cstdio>

#include "bundle_inflate_text.h"

int main() { return std::fputs(quillbyte::BundleInflateText(), stdout) < 0; }
