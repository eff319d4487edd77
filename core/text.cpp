// The platform-neutral text rules; the wide conversions are in text_win32.cpp.
#include "text.h"

namespace quillbyte {

namespace {

// A C1 control (U+0080 to U+009F) in UTF-8 at text[at].
bool IsC1Control(const std::string& text, size_t at) {
  // The size is tested before text[at + 1] is read, so a 0xC2 as the last byte is not taken for a
  // C1 control.
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

}  // namespace

// Scans byte by byte, so a C1 control is found at its 0xC2 byte even when earlier bytes are not
// valid UTF-8.
bool HoldsControlCharacter(const std::string& text) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (IsControl(static_cast<unsigned char>(text[at])) || IsC1Control(text, at)) return true;
  }
  return false;
}

// The decoded code point is thrown away; only the length is returned.
size_t Utf8CharacterLength(const std::string& text, size_t at) {
  uint32_t code;
  return DecodeUtf8(text, at, code);
}

size_t DecodeUtf8(const std::string& text, size_t at, uint32_t& code) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  // The lead byte's top bits give the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3
  // and 11110xxx gives 4. A continuation byte, or 0xF8 and above, gives 0.
  const size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
  // Rejects a sequence cut off by the end of the text. The caller keeps at below text.size().
  if (length == 0 || text.size() - at < length) return 0;
  // The mask keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F for two bytes, 0x0F for three
  // and 0x07 for four.
  code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // Rejects overlong forms by the smallest code point each length may hold. For example, C0 80
  // decodes to 0, which is below 0x80, so it returns 0.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    // Most names are ASCII: one byte needs no decoding.
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const size_t length = Utf8CharacterLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string Shown(const std::string& text) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t length = Utf8CharacterLength(text, at);
    // An invalid byte is escaped alone, and the scan resumes at the next byte. For example, "a\nb"
    // shows as "a\x0Ab".
    if (length == 0 || IsControl(c)) {
      shown += "\\x" + HexDigits(c);
      ++at;
    } else if (IsC1Control(text, at)) {
      shown += "\\x" + HexDigits(c) + "\\x" + HexDigits(static_cast<unsigned char>(text[at + 1]));
      at += 2;
    } else {
      shown.append(text, at, length);
      at += length;
    }
  }
  return shown;
}

std::string HexDigits(unsigned char byte, HexCase letters) {
  const char* const digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // High nibble first: 0x1B gives "1B".
  return {digits[byte >> 4], digits[byte & 0xF]};
}

// For example, "a/b.txt" gives 2. A path ending in a separator gives its size, and one with no
// separator gives 0.
size_t FileNameStart(const std::string& path) {
  const size_t last = path.find_last_of(kFolderSeparators);
  return last == std::string::npos ? 0 : last + 1;
}

}  // namespace quillbyte
