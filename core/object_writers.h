// What the object writers share: their factories and little-endian field
// helpers. Only the writers and the target table include this; each format's
// constants stay inside its writer, each target's numbers in the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "object_format.h"

namespace quillbyte {

// The options have been checked: a target, an alignment of the table, and
// choices the target offers.
std::unique_ptr<ObjectWriter> MakeCoffWriter(const ObjectOptions& options);
std::unique_ptr<ObjectWriter> MakeElfWriter(const ObjectOptions& options);
std::unique_ptr<ObjectWriter> MakeMachOWriter(const ObjectOptions& options);
std::unique_ptr<ObjectWriter> MakeWasmWriter(const ObjectOptions& options);

// The ELF header flags for the options' target and float ABI.
uint32_t ElfFlagsFor(const ObjectOptions& options);

inline void Put8(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
}

inline void Put16(std::string& out, uint32_t value) {
  Put8(out, value);
  Put8(out, value >> 8);
}

inline void Put32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) Put8(out, value >> shift);
}

inline void Put64(std::string& out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value));
  Put32(out, static_cast<uint32_t>(value >> 32));
}

// A name in a fixed-width field, padded with zeros.
inline void PutName(std::string& out, const char* name, size_t width) {
  std::string field(name);
  field.resize(width, '\0');
  out += field;
}

// For formats whose head holds every table, so that the data comes last and
// only its terminator (0 or 1 zero byte) follows it: the tail, and the largest
// data that keeps every offset within 32 bits.
inline std::string TerminatorTail(uint32_t terminator) { return std::string(terminator, '\0'); }
inline uint32_t MaxDataAfterHead(uint32_t dataOffset, uint32_t terminator) {
  return 0xFFFFFFFFu - dataOffset - terminator;
}

// log2 of a power of two.
inline uint32_t Log2(uint32_t powerOfTwo) {
  uint32_t log = 0;
  while ((uint32_t{1} << log) < powerOfTwo) ++log;
  return log;
}

}  // namespace quillbyte
