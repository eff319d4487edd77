// The fourteen data alignments a module can ask for, from 1 to 8192 bytes:
// the one list that the core, the command line and the window all use.
#pragma once

#include <cstdint>
#include <string>

namespace quillbyte {

struct Alignment {
  const char* Text;  // as the window's list and the command line spell it
  uint32_t Bytes;
};

constexpr Alignment kAlignments[] = {
    {"1", 1},     {"2", 2},     {"4", 4},       {"8", 8},       {"16", 16},
    {"32", 32},   {"64", 64},   {"128", 128},   {"256", 256},   {"512", 512},
    {"1024", 1024}, {"2048", 2048}, {"4096", 4096}, {"8192", 8192}};
constexpr int kAlignmentCount = sizeof kAlignments / sizeof kAlignments[0];
// The entry selected when nothing else is asked for.
constexpr int kDefaultAlignmentIndex = 2;

// The entry spelt exactly so, or null.
inline const Alignment* FindAlignment(const std::string& text) {
  for (const Alignment& entry : kAlignments) {
    if (text == entry.Text) return &entry;
  }
  return nullptr;
}

// "1 2 4 ... 8192", for messages.
inline std::string AlignmentList() {
  std::string list;
  for (const Alignment& entry : kAlignments) {
    if (!list.empty()) list += ' ';
    list += entry.Text;
  }
  return list;
}

}  // namespace quillbyte
