// The C/C++ header of a bundle: how a program finds the files of the bundle
// by path and lists them, reading the index at the bundle's one symbol.
#pragma once

#include <string>

namespace quillbyte {

// The one symbol a bundle's module defines, undecorated: its data's start.
std::string BundleSymbolFor(const std::string& bundleName);

// The header for a bundle named bundleName (a C name). It depends on nothing
// else, so it stays the same while files come and go. Unless exported, it
// declares the symbol hidden, as the module does.
std::string BundleHeaderText(const std::string& bundleName, bool exported);

}  // namespace quillbyte
