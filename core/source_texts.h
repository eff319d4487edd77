// The texts written beside an object module so that programs can name its
// data: the MASM include, the C/C++ header and the NASM include.
#pragma once

#include <cstdint>
#include <string>

#include "object_format.h"

namespace quillbyte {

// The CR LF lines of the MASM include: the label and its byte count, and the
// end symbol when the module has one.
std::string MasmIncludeText(const ObjectOptions& options, uint32_t dataSize);

// A C/C++ header declaring the data (and its end, when the options define
// one) with its byte count as a compile-time constant.
std::string CHeaderText(const ObjectOptions& options, uint32_t dataSize);

// A NASM include that one source assembles with for every x86 target: the
// label (and its end) defined as the symbol the object spells, declared
// extern, and the count.
std::string NasmIncludeText(const ObjectOptions& options, uint32_t dataSize);

}  // namespace quillbyte
