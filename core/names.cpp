// Default label and module names proposed for a chosen source file.
#include "names.h"

#include <vector>

#include "text.h"

namespace quillbyte {

DerivedNames DeriveNames(const char* path) {
  // The file name is never longer than the path; ".obj" and the terminator
  // need five more bytes.
  std::vector<char> area(TextLength(path) + 5, 0);
  FileNameFromPath(path, area.data());
  ReplaceAll(area.data(), area.data(), ".", "_");
  ReplaceAll(area.data(), area.data(), " ", "_");
  DerivedNames names;
  names.LabelName = area.data();
  AppendTexts(1, area.data(), ".obj");
  names.ModuleName = area.data();
  return names;
}

DerivedNames DeriveNamesFromAnyPath(const char* path) {
  std::string name = path;
  const std::string::size_type separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  return DeriveNames(("\\" + name).c_str());
}

}  // namespace quillbyte
