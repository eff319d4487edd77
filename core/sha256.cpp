// The texts made of a digest, the same on every platform.
#include "sha256.h"

#include "text.h"

namespace quillbyte {

std::string HexOf(const Sha256Digest& digest) {
  std::string text;
  text.reserve(2 * kSha256Size);
  for (unsigned char byte : digest) text += HexDigits(byte, HexCase::Lower);
  return text;
}

std::string StrongEtagOf(const Sha256Digest& digest) { return "\"" + HexOf(digest) + "\""; }

}  // namespace quillbyte
