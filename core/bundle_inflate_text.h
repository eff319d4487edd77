// The gzip decoder that bundle headers carry, as C source text.
#pragma once

namespace quillbyte {

// bundle_inflate.c as it is: C99 and C++11, guarded by QUILLBYTE_INFLATE_V1 so
// that two bundle headers in one translation unit define its functions once.
// Its entry point is quillbyte_gunzip_v1().
const char* BundleInflateText();

}  // namespace quillbyte
