// The media type of a bundled file, from its extension: a table kept as data
// (media_types.txt), and the user's additions and overrides (--type EXT=TYPE).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quillbyte {

constexpr const char* kUnknownMediaType = "application/octet-stream";

// The extension of the file-name part of a path ('/' between folders): what
// follows its last '.', in lower case (A to Z); empty when there is none, as
// for "README", "name." and a dot file such as ".htaccess".
std::string ExtensionOf(const std::string& path);

// Why EXT=TYPE cannot be a media type rule; empty when it can. A TYPE is
// type/subtype, optionally followed by "; name=value" parameters.
std::string MediaTypeRuleProblem(const std::string& rule);

class MediaTypes {
 public:
  // The built-in table.
  MediaTypes();
  // Adds EXT=TYPE, replacing what EXT had; false with why when the rule is
  // not one (see MediaTypeRuleProblem).
  bool Add(const std::string& rule, std::string& error);
  // The type of the file at path, with "; charset=utf-8" for text (text/*,
  // JSON, XML, JavaScript, SVG and the like) that names no parameters.
  std::string TypeOf(const std::string& path) const;
  // Every extension with the type TypeOf gives it, in the extensions' order.
  std::vector<std::pair<std::string, std::string>> Table() const;

 private:
  std::map<std::string, std::string> types_;  // extension -> type
};

}  // namespace quillbyte
