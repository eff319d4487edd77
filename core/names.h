// Default label and module names proposed for a chosen source file.
#pragma once

#include <string>

namespace quillbyte {

struct DerivedNames {
  std::string LabelName;   // file name with every '.' and ' ' made '_'
  std::string ModuleName;  // LabelName + ".obj"
};

// Names from the part of path after its last backslash; a path without a
// backslash gives the empty label and ".obj".
DerivedNames DeriveNames(const char* path);

// The same for a path that may use '/' or '\' as separator (command line).
DerivedNames DeriveNamesFromAnyPath(const char* path);

}  // namespace quillbyte
