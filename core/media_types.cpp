// The media type of a bundled file, from its extension.
#include "media_types.h"

#include "text.h"

namespace quillbyte {

namespace {

struct BuiltInType {
  const char* Extension;
  const char* Type;
};

// Generated from media_types.txt.
const BuiltInType kBuiltInTypes[] = {
#include "media_types.inc"
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string text) {
  for (char& c : text) c = Lower(c);
  return text;
}

// A token of HTTP's grammar: what a type, a subtype or a parameter's name
// (and unquoted value) is made of.
bool IsTokenCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char* s = "!#$%&'*+-.^_`|~"; *s != '\0'; ++s) {
    if (c == *s) return true;
  }
  return false;
}

// Takes a token at text[at], moving at past it; false when there is none.
bool TakeToken(const std::string& text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && IsTokenCharacter(text[at])) ++at;
  return at > start;
}

void SkipBlanks(const std::string& text, size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
}

// Why type is not "type/subtype" with optional "; name=value" parameters.
std::string TypeProblem(const std::string& type) {
  size_t at = 0;
  if (!TakeToken(type, at) || at >= type.size() || type[at] != '/') {
    return "it must be type/subtype, such as text/html";
  }
  ++at;
  if (!TakeToken(type, at)) return "it must be type/subtype, such as text/html";
  while (at < type.size()) {
    SkipBlanks(type, at);
    if (at >= type.size() || type[at] != ';') {
      return "after type/subtype only \"; name=value\" parameters may follow";
    }
    ++at;
    SkipBlanks(type, at);
    if (!TakeToken(type, at) || at >= type.size() || type[at] != '=') {
      return "a parameter must be name=value, such as charset=utf-8";
    }
    ++at;
    if (!TakeToken(type, at)) return "a parameter must be name=value, such as charset=utf-8";
    SkipBlanks(type, at);
  }
  return "";
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether a type without parameters is text that a browser must be told the
// character set of.
bool IsText(const std::string& type) {
  const std::string lowered = Lowered(type);
  return lowered.compare(0, 5, "text/") == 0 || lowered == "application/json" ||
         lowered == "application/xml" || lowered == "application/javascript" ||
         EndsWith(lowered, "+json") || EndsWith(lowered, "+xml");
}

}  // namespace

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A dot that starts the name makes it hidden, not an extension.
  if (dot == std::string::npos || dot <= name) return "";
  return Lowered(path.substr(dot + 1));
}

std::string MediaTypeRuleProblem(const std::string& rule) {
  const size_t equals = rule.find('=');
  if (equals == std::string::npos) return "it must be EXT=TYPE, such as md=text/markdown";
  const std::string extension = rule.substr(0, equals);
  if (extension.empty()) return "the extension before '=' is empty";
  for (char c : extension) {
    if (c == '.' || c == '/' || c == '\\' || !IsTokenCharacter(c)) {
      return "the extension must be letters, digits or -_+ only, without a '.', such as md";
    }
  }
  const std::string problem = TypeProblem(rule.substr(equals + 1));
  return problem.empty() ? "" : "the media type " + problem;
}

MediaTypes::MediaTypes() {
  for (const BuiltInType& type : kBuiltInTypes) types_[type.Extension] = type.Type;
}

bool MediaTypes::Add(const std::string& rule, std::string& error) {
  const std::string problem = MediaTypeRuleProblem(rule);
  if (!problem.empty()) {
    error = "--type " + QuotedShown(rule) + ": " + problem;
    return false;
  }
  const size_t equals = rule.find('=');
  types_[Lowered(rule.substr(0, equals))] = rule.substr(equals + 1);
  return true;
}

std::vector<std::pair<std::string, std::string>> MediaTypes::Table() const {
  std::vector<std::pair<std::string, std::string>> table;
  for (const auto& entry : types_) table.emplace_back(entry.first, TypeOf("name." + entry.first));
  return table;
}

std::string MediaTypes::TypeOf(const std::string& path) const {
  const std::string extension = ExtensionOf(path);
  const auto found = extension.empty() ? types_.end() : types_.find(extension);
  if (found == types_.end()) return kUnknownMediaType;
  const std::string& type = found->second;
  if (type.find(';') == std::string::npos && IsText(type)) return type + "; charset=utf-8";
  return type;
}

}  // namespace quillbyte
