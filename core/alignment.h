// The data alignments a module can ask for: the fourteen from 1 to 8192 bytes
// that every format declares and the window offers, and the larger ones of
// the formats that declare them. The core, the command line and the window
// all use these lists.
#pragma once

#include <cstdint>
#include <string>

namespace quillbyte {

struct Alignment {
  const char* Text;  // as the window's list and the command line spell it
  uint32_t Bytes;
};

constexpr Alignment kAlignments[] = {{"1", 1},       {"2", 2},      {"4", 4},       {"8", 8},
                                     {"16", 16},     {"32", 32},    {"64", 64},     {"128", 128},
                                     {"256", 256},   {"512", 512},  {"1024", 1024}, {"2048", 2048},
                                     {"4096", 4096}, {"8192", 8192}};
constexpr int kAlignmentCount = sizeof kAlignments / sizeof kAlignments[0];
// The entry selected when nothing else is asked for: 4 bytes for one file's
// data, 16 for each file of a bundle. Everything else that has a default
// alignment (requests, options, the window, the help) takes it from here.
constexpr int kDefaultAlignmentIndex = 2;
constexpr int kDefaultBundleAlignmentIndex = 4;
inline constexpr const Alignment& kDefaultAlignment = kAlignments[kDefaultAlignmentIndex];
inline constexpr const Alignment& kDefaultBundleAlignment =
    kAlignments[kDefaultBundleAlignmentIndex];

// Beyond the window's list, for the formats that can declare more than 8192
// bytes (ELF, Mach-O, WebAssembly): machines with 16 KiB and 64 KiB pages.
constexpr Alignment kPageAlignments[] = {{"16384", 16384}, {"32768", 32768}, {"65536", 65536}};
constexpr uint32_t kLargestAlignment = 65536;

// The entry of the window's list spelt exactly so, or null.
inline const Alignment* FindAlignment(const std::string& text) {
  for (const Alignment& entry : kAlignments) {
    if (text == entry.Text) return &entry;
  }
  return nullptr;
}

// The entry of either list spelt exactly so, or null.
inline const Alignment* FindAnyAlignment(const std::string& text) {
  if (const Alignment* entry = FindAlignment(text)) return entry;
  for (const Alignment& entry : kPageAlignments) {
    if (text == entry.Text) return &entry;
  }
  return nullptr;
}

// "1 2 4 ... 8192" and on up to largest, for messages.
inline std::string AlignmentList(uint32_t largest = 8192) {
  std::string list;
  for (const Alignment& entry : kAlignments) {
    if (!list.empty()) list += ' ';
    list += entry.Text;
  }
  for (const Alignment& entry : kPageAlignments) {
    if (entry.Bytes <= largest) list += std::string(" ") + entry.Text;
  }
  return list;
}

}  // namespace quillbyte
