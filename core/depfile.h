// Dependency files in the syntax of make, which Ninja reads too: the files a
// run read and the folders it walked, so that a build tool runs it again when
// one of them changes, or a file is added to or removed from a folder.
#pragma once

#include <string>

namespace quillbyte {

// A path as a make rule spells it: a space with a backslash before it (and
// the backslashes in front of it doubled), '#' as "\#" and '$' as "$$".
std::string DepfileEscaped(const std::string& path);

}  // namespace quillbyte
