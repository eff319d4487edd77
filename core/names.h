// Default label and module names proposed for a chosen source file.
#pragma once

#include <string>

#include "object_format.h"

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

// What is wrong with a name, as a value: its kind, and for Holds the first
// character that may not stand in it (as a message shows it: "'-'", "the
// control character 0x09") and what a name holds instead, for TooLong the
// most characters a name has. NameProblemText words it.
struct NameFault {
  enum class Kind { None, Empty, Holds, StartsWithDigit, TooLong, ReservedWord, Keyword };
  Kind What = Kind::None;
  std::string Character = {};  // Holds
  std::string Allowed = {};    // Holds
  size_t Longest = 0;          // TooLong
  explicit operator bool() const { return What != Kind::None; }
};

// The few words that say what fault is ("starts with a digit"); empty for none.
std::string NameProblemText(const NameFault& fault);

// What AssemblerNameProblem and CNameProblem word.
NameFault AssemblerNameFault(const std::string& name, MasmWords words = MasmWords::I386);
NameFault CNameFault(const std::string& name);

// Why MASM-syntax assemblers would refuse name as a symbol in the include
// file, in a few words ("starts with a digit", "is a reserved word", ...), or
// the empty text when they take it. Names may be UTF-8; the check is made on
// what an assembler reads: letters, digits and _ $ @ ? only, no digit first,
// no reserved word (in any case), at most 247 characters. The reserved words
// are those of the assembler for the target's machine (x64 adds its registers
// and FRAME; i386 its test registers TR3 to TR7). The object module is valid whatever the answer;
// only the include file is affected. Targets with no MASM-syntax assembler find none.
std::string AssemblerNameProblem(const std::string& name, MasmWords words = MasmWords::I386);

// The sentence a user is shown for a label that AssemblerNameProblem finds
// fault with, e.g. "the label '1_bin' starts with a digit: MASM-syntax
// assemblers will not take the include file"; empty when there is none.
std::string AssemblerNameWarning(const std::string& label, MasmWords words = MasmWords::I386);

// Why name cannot stand in a C or C++ program as the name of the data, in a
// few words ("starts with a digit", "is a C or C++ keyword", ...), or the
// empty text when it can: letters A to Z, digits and '_', no digit first, no
// keyword of C or C++.
std::string CNameProblem(const std::string& name);

// Why name cannot be a bundle's name, or the empty text when it can: it must
// be a C name (CNameProblem), not "main", and none of the names in
// reserved_names.txt, which the bundle's header NAME.h and its C++ namespace
// NAME would clash with: standard headers, what the library headers the
// bundle header includes declare, and the bundle header's own names.
std::string BundleNameProblem(const std::string& name);

// A C name for any text: every byte that is not a letter A to Z, a digit or
// '_' becomes '_'; an empty text or one that starts with a digit gets '_' in
// front; a keyword of C or C++, or "main", gets '_' after it.
std::string CNameFor(const std::string& text);

// A warning for a C name that compiles but may not link or may clash: "main",
// and names reserved for the compiler ("_Data", "__data"); empty for others.
std::string CNameWarning(const std::string& name);

}  // namespace quillbyte
