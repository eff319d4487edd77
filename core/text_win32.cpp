// The conversions between the system's wide texts and UTF-8 on Windows.
// Each converts into room for the longest result and then trims it: asking
// for the length first would convert every name twice, and a bundle passes
// every file's name through here.
#include <windows.h>

#include "text.h"

namespace quillbyte {

bool WideFromUtf8(const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  // A UTF-8 byte never makes more than one UTF-16 unit.
  wide.resize(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          &wide[0], static_cast<int>(wide.size()));
  if (length <= 0) {
    wide.clear();
    return false;
  }
  wide.resize(static_cast<size_t>(length));
  return true;
}

bool Utf8FromWide(const wchar_t* wide, size_t length, std::string& text) {
  text.clear();
  if (length == 0) return true;
  // A UTF-16 unit never makes more than three UTF-8 bytes.
  text.resize(3 * length);
  const int made =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(length), &text[0],
                          static_cast<int>(text.size()), nullptr, nullptr);
  if (made <= 0) {
    text.clear();
    return false;
  }
  text.resize(static_cast<size_t>(made));
  return true;
}

bool Utf8FromWide(const std::wstring& wide, std::string& text) {
  return Utf8FromWide(wide.data(), wide.size(), text);
}

}  // namespace quillbyte
