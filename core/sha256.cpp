// The texts made of a digest, the same on every platform.
#include "sha256.h"

namespace quillbyte {

std::string HexOf(const Sha256Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * kSha256Size);
  for (unsigned char byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

std::string StrongEtagOf(const Sha256Digest& digest) { return "\"" + HexOf(digest) + "\""; }

}  // namespace quillbyte
