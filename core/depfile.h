// Dependency files in the syntax of make, which Ninja reads too: the files a
// run read and the folders it walked, so that a build tool runs it again when
// one of them changes, or a file is added to or removed from a folder.
#pragma once

#include <string>

namespace quillbyte {

// Where a path stands in a dependency file: among the prerequisites of the
// rule, or as the target of a rule (the module's, and the empty rule each
// prerequisite gets). GNU make takes a '%' in a target for a pattern.
enum class DepfilePlace { Prerequisite, Target };

// A path as GNU make and Ninja both read it back, wherever they can: a
// blank, '#' and ':' (and '%' in a target) with a backslash before them
// (the backslashes in front of them doubled), '$' as "$$", backslashes at
// the end doubled. On Windows a '\' before '#' or '$' or at the end is
// written as '/', the one spelling of that separator both tools agree on,
// and a drive's ':' is left as it is.
std::string DepfileEscaped(const std::string& path,
                           DepfilePlace place = DepfilePlace::Prerequisite);

// Why no dependency file can name path (a line break ends its line for
// every reader), or "".
std::string DepfileProblem(const std::string& path);

// The tools that would read path back as another name or not at all, as a
// message says them: "GNU make", "Ninja", "GNU make and Ninja", or "". GNU
// make cannot read '=', ';', '|' or a name ending in "(...)" (an archive
// member); Ninja (1.11) cannot read * ? | < > ; & " ' ^ ` or control
// characters, nor a '\' of the name itself before '#', '$' or ':' or at its
// end.
std::string DepfileMisreaders(const std::string& path);

}  // namespace quillbyte
