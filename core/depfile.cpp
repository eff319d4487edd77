// Paths in dependency files.
#include "depfile.h"

#include <cstring>

#include "text.h"

namespace quillbyte {

namespace {

#ifdef _WIN32
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// The colon of a drive ("C:\\dir") is read as such by every reader on
// Windows (make built for it, Ninja, CMake), and CMake would not take it back
// from "C\\:".
bool IsDriveColon(const std::string& path, size_t at) {
  return kBackslashSeparates && at == 1 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A '\' that separates folders and that both tools would misread where it
// stands: written as '/' instead.
bool SeparatorAsSlash(const std::string& path, size_t at) {
  if (!kBackslashSeparates || path[at] != '\\') return false;
  return at + 1 == path.size() || path[at + 1] == '#' || path[at + 1] == '$';
}

}  // namespace

std::string DepfileEscaped(const std::string& path, DepfilePlace place) {
  std::string escaped;
  size_t backslashes = 0;  // in a row, just before the current character
  for (size_t at = 0; at < path.size(); ++at) {
    const char c = SeparatorAsSlash(path, at) ? '/' : path[at];
    // GNU make halves the backslashes before these, and an odd count quotes
    // the character; Ninja agrees for blanks.
    const bool quoted = c == ' ' || c == '\t' || c == '#' ||
                        (c == ':' && !IsDriveColon(path, at)) ||
                        (c == '%' && place == DepfilePlace::Target);
    if (quoted) escaped.append(backslashes + 1, '\\');
    if (c == '$') escaped += '$';
    escaped += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  // The path is followed by a blank or a colon, before which make halves them.
  escaped.append(backslashes, '\\');
  return escaped;
}

std::string DepfileProblem(const std::string& path) {
  for (char c : path) {
    if (IsLineBreak(c)) return "holds a line break, which no dependency file can name";
  }
  return "";
}

std::string DepfileMisreaders(const std::string& path) {
  bool make = false, ninja = false;
  for (size_t at = 0; at < path.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(path[at]);
    if (std::strchr("=;|", c) != nullptr) make = true;
    if (std::strchr("*?|<>;&\"'^`", c) != nullptr || IsControl(c)) ninja = true;
    // Ninja takes one backslash away before '#' and ':', and none before
    // '$' or the blank after the name, where make halves them.
    if (c == '\\' && !SeparatorAsSlash(path, at) &&
        (at + 1 == path.size() || std::strchr("#$:", path[at + 1]) != nullptr)) {
      ninja = true;
    }
  }
  const size_t open = path.rfind('(');
  if (!path.empty() && path.back() == ')' && open != std::string::npos) make = true;
  if (make && ninja) return "GNU make and Ninja";
  if (make) return "GNU make";
  if (ninja) return "Ninja";
  return "";
}

}  // namespace quillbyte
