// Paths in dependency files.
#include "depfile.h"

namespace quillbyte {

std::string DepfileEscaped(const std::string& path) {
  std::string escaped;
  size_t backslashes = 0;  // in a row, just before the current character
  for (char c : path) {
    if (c == ' ') {
      escaped.append(backslashes + 1, '\\');
    } else if (c == '#') {
      escaped += '\\';
    } else if (c == '$') {
      escaped += '$';
    }
    escaped += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return escaped;
}

}  // namespace quillbyte
