// Tiny readers for the object formats the writers produce, independent of the
// writers' own layout code: each turns a module into the same plain view of
// its machine, data section and symbols, or says what is wrong.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Symbols from every reader share one shape; section uses the codes from the field comment, so a
// symbol in the data section reads 1 in COFF, ELF, Mach-O and wasm alike, and its value is an
// offset into that section.
struct ObjectSymbol {
  std::string name;
  uint64_t value = 0;
  uint64_t size = 0;    // ELF and WebAssembly only
  // 1: the data section (segment); 2: the count section; -1: absolute; 0: none
  int section = 0;
  bool global = false;  // external / global binding
  uint32_t kind = 0;    // COFF storage class, ELF symbol type, Mach-O n_type, wasm flags
  bool hidden = false;  // ELF STV_HIDDEN, Mach-O N_PEXT, wasm hidden (COFF: see importSlots)
  uint32_t desc = 0;    // Mach-O n_desc
};

// Each reader returns one of these; ok becomes true only as its last step, and on any failure the
// reader returns at once with problem set and whatever fields it had filled so far.
struct ObjectView {
  bool ok = false;
  std::string problem;
  uint32_t machine = 0;  // COFF Machine, ELF e_machine, Mach-O cputype
  uint32_t flags = 0;    // ELF e_flags
  bool is64 = false;
  bool bigEndian = false;   // ELF
  std::string sectionName;  // the data section
  std::string segmentName;  // Mach-O only
  bool writable = false;
  uint64_t alignment = 0;  // in bytes
  // dataOffset is where the data bytes start in the file; sectionBytes is a copy of those
  // sectionSize bytes.
  uint64_t dataOffset = 0, sectionSize = 0;
  std::string sectionBytes;
  bool hasGnuStackNote = false;  // ELF: an empty, non-executable .note.GNU-stack
  uint32_t platform = 0;         // Mach-O LC_BUILD_VERSION platform (macOS for LC_VERSION_MIN_MACOSX)
  // The section after the data that holds LABEL_size's word (COFF: and the
  // import slots), its name, alignment, writability and address (Mach-O).
  bool hasCount = false;
  std::string countName, countBytes;
  // Only the Mach-O reader sets countAddress; it later subtracts it from count-section symbols so
  // they become offsets like in the other formats.
  uint64_t countAlignment = 0, countAddress = 0;
  bool countWritable = false;
  // COFF: the relocations of the count section: offset, symbol name, type.
  struct Relocation {
    uint64_t offset;
    std::string symbol;
    uint32_t type;
  };
  std::vector<Relocation> relocations;
  // ELF .note.gnu.property: each property's type and its 4-byte value.
  std::vector<std::pair<uint32_t, uint32_t>> properties;
  // Mach-O LC_DYSYMTAB: present, and its index ranges.
  bool hasDysymtab = false;
  // These ranges are filled only when an LC_DYSYMTAB command is read, with hasDysymtab true.
  uint32_t localStart = 0, localCount = 0, externalStart = 0, externalCount = 0, undefinedStart = 0,
           undefinedCount = 0;
  uint32_t memoryPages = 0;  // WebAssembly: the imported memory's minimum
  std::vector<ObjectSymbol> symbols;
};

namespace format_readers {

// Reads size bytes at at, lowest byte first, building from the highest byte down: bytes 34 12 give
// 0x1234. A field that runs past the end reads as 0 instead of failing, so later range checks
// catch it.
inline uint64_t Le(const std::string& b, uint64_t at, int size) {
  uint64_t value = 0;
  if (at + size > b.size()) return 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(b[at + i]);
  return value;
}

// Same as Le but highest byte first: bytes 12 34 give 0x1234.
inline uint64_t Be(const std::string& b, uint64_t at, int size) {
  uint64_t value = 0;
  if (at + size > b.size()) return 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<uint8_t>(b[at + i]);
  return value;
}

// Takes at most limit bytes from at and cuts at the first NUL: "abc\0def" gives "abc". A fixed
// 8-byte name that fills all eight bytes has no NUL and comes back whole.
inline std::string CString(const std::string& b, uint64_t at, uint64_t limit = std::string::npos) {
  if (at >= b.size()) return std::string();
  std::string s = b.substr(at, limit);
  return s.substr(0, s.find('\0'));
}

// Whether offset and size lie inside b. Subtracting after the first test keeps a huge size from
// wrapping: with 100 bytes, offset 90 and size 20 fail because 20 > 10.
inline bool Fits(const std::string& b, uint64_t offset, uint64_t size) {
  return offset <= b.size() && size <= b.size() - offset;
}

}  // namespace format_readers

// A COFF object with one section.
inline ObjectView ReadCoffObject(const std::string& b) {
  using namespace format_readers;
  // Each early return below uses the comma operator: it sets problem, then returns v.
  ObjectView v;
  // 60 bytes is the 20-byte file header plus one 40-byte section header.
  if (b.size() < 60) return v.problem = "shorter than the headers", v;
  v.machine = static_cast<uint32_t>(Le(b, 0, 2));
  const uint64_t symbolTable = Le(b, 8, 4), symbolCount = Le(b, 12, 4);
  const uint64_t sections = Le(b, 2, 2);
  // Section headers are read straight after the 20-byte file header, so an optional header is not
  // expected.
  if (sections < 1 || !Fits(b, 20, 40 * sections)) return v.problem = "no section table", v;
  // The data is the first section; a second may only hold the count and slots.
  std::vector<std::pair<uint64_t, uint64_t>> relocations;  // offset and symbol index
  if (sections > 2) return v.problem = "more than two sections", v;
  // The second section header follows the first at 20 + 40.
  if (sections == 2) {
    const uint64_t at = 60;
    const uint64_t size = Le(b, at + 16, 4), offset = Le(b, at + 20, 4);
    const uint64_t relocationsAt = Le(b, at + 24, 4), count = Le(b, at + 32, 2);
    const uint32_t flags = static_cast<uint32_t>(Le(b, at + 36, 4));
    // Each relocation record is 10 bytes: offset (4), symbol table index (4) and type (2).
    if (!Fits(b, offset, size) || !Fits(b, relocationsAt, 10 * count)) {
      return v.problem = "the second section past the end", v;
    }
    v.hasCount = true;
    v.countName = CString(b, at, 8);
    v.countBytes = b.substr(offset, size);
    v.countWritable = (flags & 0x80000000u) != 0;
    // Bits 20 to 23 hold n, meaning 2^(n-1) bytes: n = 4 gives 8. A zero field leaves alignment 0.
    v.countAlignment = ((flags >> 20) & 0xF) == 0 ? 0 : uint64_t{1} << (((flags >> 20) & 0xF) - 1);
    for (uint64_t k = 0; k < count; ++k) {
      const uint64_t r = relocationsAt + 10 * k;
      // The symbol index is kept beside v.relocations at the same position k, so names can be
      // filled in once the symbols are read.
      relocations.push_back({Le(b, r, 4), Le(b, r + 4, 4)});
      v.relocations.push_back({Le(b, r, 4), std::string(), static_cast<uint32_t>(Le(b, r + 8, 2))});
    }
    // Relocations are flagged as present.
    if (count != 0 && (Le(b, 18, 2) & 0x0001) != 0) {
      return v.problem = "relocations in a module marked as having none", v;
    }
  }
  // The first section header at 20: name (8 bytes), size at 36, file offset at 40, characteristics
  // at 56.
  v.sectionName = CString(b, 20, 8);
  v.sectionSize = Le(b, 36, 4);
  v.dataOffset = Le(b, 40, 4);
  const uint32_t characteristics = static_cast<uint32_t>(Le(b, 56, 4));
  v.writable = (characteristics & 0x80000000u) != 0;
  const uint32_t alignField = (characteristics >> 20) & 0xF;
  v.alignment = alignField == 0 ? 0 : uint64_t{1} << (alignField - 1);
  if (!Fits(b, v.dataOffset, v.sectionSize)) return v.problem = "data past the end", v;
  v.sectionBytes = b.substr(v.dataOffset, v.sectionSize);
  // The string table starts right after the 18-byte symbol records. Its first four bytes hold its
  // own size, which is why the check below asks for 4 more bytes.
  const uint64_t strings = symbolTable + 18 * symbolCount;
  if (!Fits(b, symbolTable, 18 * symbolCount + 4)) return v.problem = "symbols past the end", v;
  const uint64_t stringsSize = Le(b, strings, 4);
  if (!Fits(b, strings, stringsSize)) return v.problem = "string table past the end", v;
  if (v.sectionName[0] == '/') {
    // A long name: "/" and its offset in the string table, in decimal.
    const uint64_t offset = std::stoull(v.sectionName.substr(1));
    // Offsets below 4 would point into the size word itself.
    if (offset < 4 || offset >= stringsSize)
      return v.problem = "section name outside the strings", v;
    v.sectionName = CString(b, strings + offset, stringsSize - offset);
  }
  for (uint64_t i = 0; i < symbolCount; ++i) {
    const uint64_t at = symbolTable + 18 * i;
    ObjectSymbol s;
    // A name whose first four bytes are zero is a long name; the next four bytes give its offset
    // in the string table.
    if (Le(b, at, 4) == 0) {
      const uint64_t offset = Le(b, at + 4, 4);
      if (offset < 4 || offset >= stringsSize)
        return v.problem = "name outside the string table", v;
      s.name = CString(b, strings + offset, stringsSize - offset);
    } else {
      s.name = CString(b, at, 8);
    }
    s.value = Le(b, at + 8, 4);
    // Read as signed, so -1 (absolute) comes out negative as ObjectSymbol expects; sections are
    // numbered from 1.
    s.section = static_cast<int16_t>(Le(b, at + 12, 2));
    s.kind = static_cast<uint8_t>(b[at + 16]);
    s.global = s.kind == 2;
    // Relocations name symbol table indices. Auxiliary records are skipped below and never reach
    // this loop, so only primary symbols get matched.
    for (size_t k = 0; k < relocations.size(); ++k) {
      if (relocations[k].second == i) v.relocations[k].symbol = s.name;
    }
    // Byte 17 counts the auxiliary records that follow. They take index slots, so i jumps over
    // them: a symbol at index 0 with one auxiliary record is followed by index 2.
    i += static_cast<uint8_t>(b[at + 17]);
    v.symbols.push_back(s);
  }
  // Every relocation must have matched a symbol read above.
  for (const ObjectView::Relocation& r : v.relocations) {
    if (r.symbol.empty()) return v.problem = "a relocation against no symbol", v;
  }
  v.ok = true;
  return v;
}

// An ELF relocatable object, 32- or 64-bit, either byte order.
inline ObjectView ReadElfObject(const std::string& b) {
  using namespace format_readers;
  ObjectView v;
  // 52 bytes is the size of a 32-bit ELF header, the smaller of the two.
  if (b.size() < 52 || b.compare(0, 4,
                                 "\x7F"
                                 "ELF") != 0)
    return v.problem = "no ELF magic", v;
  // A class byte of 2 means 64-bit; any other value is read as 32-bit.
  v.is64 = b[4] == 2;
  v.bigEndian = b[5] == 2;
  // Every later field goes through N, so the whole file is read in the order given by byte 5.
  const auto N = [&](uint64_t at, int size) {
    return v.bigEndian ? Be(b, at, size) : Le(b, at, size);
  };
  // Byte 5 must be a known byte order, and e_type must be 1, a relocatable object.
  if ((b[5] != 1 && b[5] != 2) || N(16, 2) != 1) return v.problem = "not an ET_REL", v;
  v.machine = static_cast<uint32_t>(N(18, 2));
  const int word = v.is64 ? 8 : 4;
  v.flags = static_cast<uint32_t>(N(v.is64 ? 48 : 36, 4));
  const uint64_t shoff = N(v.is64 ? 40 : 32, word);
  const uint64_t shentsize = N(v.is64 ? 58 : 46, 2), shnum = N(v.is64 ? 60 : 48, 2),
                 shstrndx = N(v.is64 ? 62 : 50, 2);
  if (!Fits(b, shoff, shentsize * shnum) || shstrndx >= shnum)
    return v.problem = "bad section table", v;
  struct Section {
    uint64_t name, type, flags, offset, size, link, info, align, entsize;
  };
  std::vector<Section> sections;
  for (uint64_t i = 0; i < shnum; ++i) {
    const uint64_t at = shoff + i * shentsize;
    Section s;
    s.name = N(at, 4);
    s.type = N(at + 4, 4);
    s.flags = N(at + 8, word);
    // Between flags and offset sits the word-sized address, hence 8 + 2 * word. Link and info are
    // 4 bytes each; align and entsize are word-sized again.
    s.offset = N(at + 8 + 2 * word, word);
    s.size = N(at + 8 + 3 * word, word);
    s.link = N(at + 8 + 4 * word, 4);
    s.info = N(at + 12 + 4 * word, 4);
    s.align = N(at + 16 + 4 * word, word);
    s.entsize = N(at + 16 + 5 * word, word);
    // Type 8 sections take no file bytes, so their offset and size are not checked.
    if (s.type != 8 && !Fits(b, s.offset, s.size)) return v.problem = "a section past the end", v;
    sections.push_back(s);
  }
  const Section& names = sections[shstrndx];
  int dataIndex = -1, countIndex = -1, symtabIndex = -1;
  // Starts at 1 because entry 0 of the section table is the null section.
  for (uint64_t i = 1; i < shnum; ++i) {
    const Section& s = sections[i];
    const std::string name = CString(b, names.offset + s.name);
    // The data: the first loaded section of bytes that is not code; the count
    // the second.
    if (s.type == 1 && (s.flags & 0x2) != 0 && (s.flags & 0x4) == 0) {
      if (countIndex >= 0) return v.problem = "three loaded sections of bytes", v;
      if (dataIndex >= 0) {
        countIndex = static_cast<int>(i);
        v.hasCount = true;
        v.countName = name;
        v.countBytes = b.substr(s.offset, s.size);
        v.countAlignment = s.align;
        v.countWritable = (s.flags & 0x1) != 0;
        // Unlike the data section, the count section must state an alignment and start on it in
        // the file.
        if (s.align == 0 || s.offset % s.align != 0) {
          return v.problem = "the count section's bytes are not aligned in the file", v;
        }
      } else {
        dataIndex = static_cast<int>(i);
        v.sectionName = name;
      }
    }
    // The stack note counts only when it is empty and not marked executable.
    if (name == ".note.GNU-stack" && s.size == 0 && (s.flags & 0x4) == 0) {
      v.hasGnuStackNote = true;
    }
    if (name == ".note.gnu.property") {
      // One note: name size, description size, type 5, "GNU", properties.
      if (s.type != 7 || (s.flags & 0x2) == 0 || s.align != uint64_t(word) ||
          s.offset % word != 0 || N(s.offset, 4) != 4 || N(s.offset + 8, 4) != 5 ||
          b.compare(s.offset + 12, 4, std::string("GNU\0", 4)) != 0 ||
          16 + N(s.offset + 4, 4) != s.size) {
        return v.problem = "a malformed .note.gnu.property", v;
      }
      // Each property is type, size and data, with the data padded to a word. With a 4-byte value
      // the next one starts 16 bytes on in 64-bit files and 12 in 32-bit files. Only the first 4
      // data bytes are kept.
      for (uint64_t at = s.offset + 16; at + 8 <= s.offset + s.size;) {
        const uint64_t type = N(at, 4), size = N(at + 4, 4);
        v.properties.push_back({static_cast<uint32_t>(type), static_cast<uint32_t>(N(at + 8, 4))});
        at += 8 + (size + word - 1) / word * word;
      }
    }
    // If there are several symbol tables, the last one is used.
    if (s.type == 2) symtabIndex = static_cast<int>(i);
  }
  if (dataIndex < 0 || symtabIndex < 0) return v.problem = "no data section or no symbol table", v;
  const Section& data = sections[dataIndex];
  v.writable = (data.flags & 0x1) != 0;
  v.alignment = data.align;
  v.dataOffset = data.offset;
  v.sectionSize = data.size;
  v.sectionBytes = b.substr(data.offset, data.size);
  const Section& symtab = sections[symtabIndex];
  // Entries are 24 bytes in 64-bit files and 16 in 32-bit files; link must name an existing
  // section, which holds the symbol names.
  if (symtab.entsize != (v.is64 ? 24u : 16u) || symtab.offset % word != 0 || symtab.link >= shnum) {
    return v.problem = "symbol table entry size, alignment or link wrong", v;
  }
  const Section& strtab = sections[symtab.link];
  // Starts at 1 to skip the null symbol.
  for (uint64_t i = 1; i < symtab.size / symtab.entsize; ++i) {
    const uint64_t at = symtab.offset + i * symtab.entsize;
    ObjectSymbol s;
    s.name = CString(b, strtab.offset + N(at, 4), strtab.size);
    // st_info sits after the name in 64-bit entries and after name, value and size in 32-bit ones.
    // Its low nibble is the type and its high nibble the binding, where 1 means global. The
    // visibility bits of the next byte equal 2 for hidden.
    const uint8_t info = static_cast<uint8_t>(b[at + (v.is64 ? 4 : 12)]);
    s.kind = info & 0xF;
    s.global = (info >> 4) == 1;
    s.hidden = (b[at + (v.is64 ? 5 : 13)] & 3) == 2;
    // Globals must come at or after sh_info, the index of the first non-local symbol.
    if (s.global && i < symtab.info) return v.problem = "a global symbol before sh_info", v;
    const uint64_t section = N(at + (v.is64 ? 6 : 14), 2);
    s.value = N(at + (v.is64 ? 8 : 4), word);
    s.size = N(at + (v.is64 ? 16 : 8), word);
    // Only absolute, data and count symbols are allowed; any other section index, including
    // undefined (0), is refused.
    if (section == 0xFFF1) {
      s.section = -1;  // SHN_ABS
    } else if (section == uint64_t(dataIndex)) {
      s.section = 1;
    } else if (countIndex >= 0 && section == uint64_t(countIndex)) {
      s.section = 2;
    } else {
      return v.problem = "a symbol outside the data section", v;
    }
    v.symbols.push_back(s);
  }
  v.ok = true;
  return v;
}

// A 64-bit Mach-O object (MH_OBJECT) with one segment.
inline ObjectView ReadMachOObject(const std::string& b) {
  using namespace format_readers;
  ObjectView v;
  // The magic is compared as little-endian, so big-endian files fail here; the file type must be
  // 1.
  if (Le(b, 0, 4) != 0xFEEDFACF || Le(b, 12, 4) != 1)
    return v.problem = "not a 64-bit MH_OBJECT", v;
  v.is64 = true;
  v.machine = static_cast<uint32_t>(Le(b, 4, 4));
  // Load commands start at 32, after the 64-bit header, and together must fit in commandsSize
  // bytes.
  const uint64_t commands = Le(b, 16, 4), commandsSize = Le(b, 20, 4);
  uint64_t at = 32, symoff = 0, nsyms = 0, stroff = 0, strsize = 0;
  int segments = 0;
  for (uint64_t i = 0; i < commands; ++i) {
    const uint64_t command = Le(b, at, 4), size = Le(b, at + 4, 4);
    // A zero size would never move at forward, so it is refused.
    if (size == 0 || at + size > 32 + commandsSize) return v.problem = "load commands overrun", v;
    // 0x19 is a 64-bit segment. Its section headers start 72 bytes in and are 80 bytes each.
    if (command == 0x19) {
      ++segments;
      const uint64_t count = Le(b, at + 64, 4);
      if (count != 1 && count != 2) return v.problem = "not one or two sections", v;
      const uint64_t section = at + 72;
      v.sectionName = CString(b, section, 16);
      v.segmentName = CString(b, section + 16, 16);
      v.sectionSize = Le(b, section + 40, 8);
      v.dataOffset = Le(b, section + 48, 4);
      // The align field is a power of two: 3 gives 8 bytes.
      v.alignment = uint64_t{1} << Le(b, section + 52, 4);
      // first and last follow the file range of the sections, and top follows their end in memory.
      uint64_t first = v.dataOffset, last = v.dataOffset + v.sectionSize;
      uint64_t top = Le(b, section + 32, 8) + v.sectionSize;
      if (count == 2) {
        // The count's section: after the data in memory, anywhere in the file.
        const uint64_t second = section + 80;
        const uint64_t address = Le(b, second + 32, 8), size = Le(b, second + 40, 8);
        const uint64_t offset = Le(b, second + 48, 4);
        v.hasCount = true;
        v.countName = CString(b, second + 16, 16) + "," + CString(b, second, 16);
        v.countAddress = address;
        v.countAlignment = uint64_t{1} << Le(b, second + 52, 4);
        v.countWritable = CString(b, second + 16, 16) == "__DATA";
        // The count section must start at or after the end of the data in memory, on its own
        // alignment. With data at address 0, 10 bytes long, and an alignment of 8, it must start
        // at 16 or any later multiple of 8.
        if (!Fits(b, offset, size) || address < top || address % v.countAlignment != 0) {
          return v.problem = "the count section overlaps the data or is misplaced", v;
        }
        v.countBytes = b.substr(offset, size);
        first = std::min(first, offset);
        last = std::max(last, offset + size);
        top = address + size;
      }
      // The segment's file range and memory must cover the sections.
      if (Le(b, at + 40, 8) != first || Le(b, at + 48, 8) != last - first ||
          Le(b, at + 32, 8) != top) {
        return v.problem = "segment and sections disagree", v;
      }
    } else if (command == 0x2) {
      symoff = Le(b, at + 8, 4);
      nsyms = Le(b, at + 12, 4);
      stroff = Le(b, at + 16, 4);
      strsize = Le(b, at + 20, 4);
    } else if (command == 0x24) {
      v.platform = 1;  // LC_VERSION_MIN_MACOSX: macOS
    } else if (command == 0x32) {
      v.platform = static_cast<uint32_t>(Le(b, at + 8, 4));
    } else if (command == 0xB) {
      // 0xB carries six index ranges starting 8 bytes in.
      if (size != 80) return v.problem = "LC_DYSYMTAB of the wrong size", v;
      v.hasDysymtab = true;
      v.localStart = static_cast<uint32_t>(Le(b, at + 8, 4));
      v.localCount = static_cast<uint32_t>(Le(b, at + 12, 4));
      v.externalStart = static_cast<uint32_t>(Le(b, at + 16, 4));
      v.externalCount = static_cast<uint32_t>(Le(b, at + 20, 4));
      v.undefinedStart = static_cast<uint32_t>(Le(b, at + 24, 4));
      v.undefinedCount = static_cast<uint32_t>(Le(b, at + 28, 4));
    }
    at += size;
  }
  // The file must have exactly one segment, and its 16-byte symbol entries must start on an 8-byte
  // boundary.
  if (segments != 1 || !Fits(b, v.dataOffset, v.sectionSize) || !Fits(b, symoff, 16 * nsyms) ||
      !Fits(b, stroff, strsize) || symoff % 8 != 0) {
    return v.problem = "segment, symbols or strings missing or past the end", v;
  }
  // Writability comes from the segment name alone.
  v.writable = v.segmentName == "__DATA";
  v.sectionBytes = b.substr(v.dataOffset, v.sectionSize);
  for (uint64_t i = 0; i < nsyms; ++i) {
    const uint64_t s = symoff + 16 * i;
    ObjectSymbol symbol;
    symbol.name = CString(b, stroff + Le(b, s, 4), strsize - Le(b, s, 4));
    symbol.kind = static_cast<uint8_t>(b[s + 4]);
    // Bit 0x01 of n_type marks external, 0x10 private external, and bits 0x0E equal to 0x02 mark
    // an absolute symbol.
    symbol.global = (symbol.kind & 0x01) != 0;
    symbol.hidden = (symbol.kind & 0x10) != 0;
    // n_sect counts sections from 1, so the data is 1 and the count section 2, matching the
    // ObjectSymbol codes.
    symbol.section = static_cast<uint8_t>(b[s + 5]);
    if ((symbol.kind & 0x0E) == 0x02) {
      if (symbol.section != 0) return v.problem = "an absolute symbol in a section", v;
      symbol.section = -1;  // N_ABS
    }
    symbol.desc = static_cast<uint32_t>(Le(b, s + 6, 2));
    symbol.value = Le(b, s + 8, 8);
    if (symbol.section == 2) {
      // An address: as an offset into the section, as the other readers give it.
      if (!v.hasCount || symbol.value < v.countAddress) {
        return v.problem = "a symbol before its section", v;
      }
      // A count section at address 16 and a symbol at 24 give offset 8.
      symbol.value -= v.countAddress;
    }
    v.symbols.push_back(symbol);
  }
  v.ok = true;
  return v;
}

namespace format_readers {

// A LEB128 number; at moves past it; false when it runs past the end or is
// longer than five bytes.
inline bool Leb(const std::string& b, uint64_t& at, uint32_t& value) {
  // Seven bits per byte, lowest first; a set high bit means more follow. E5 8E 26 gives 101 +
  // 14·128 + 38·16384 = 624485.
  value = 0;
  for (int i = 0; i < 5; ++i) {
    if (at >= b.size()) return false;
    const uint8_t byte = static_cast<uint8_t>(b[at++]);
    value |= uint32_t(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// A name is its LEB128 length and then that many bytes; at moves past both. On failure name is
// left as it was.
inline bool WasmName(const std::string& b, uint64_t& at, std::string& name) {
  uint32_t length = 0;
  if (!Leb(b, at, length) || !Fits(b, at, length)) return false;
  name = b.substr(at, length);
  at += length;
  return true;
}

}  // namespace format_readers

// A WebAssembly object for wasm-ld: an imported memory, one active data
// segment, and the linking section's segment names and data symbols.
inline ObjectView ReadWasmObject(const std::string& b) {
  using namespace format_readers;
  ObjectView v;
  // The magic and version 1 are checked together.
  if (b.compare(0, 8, std::string("\0asm\1\0\0\0", 8)) != 0) return v.problem = "no wasm magic", v;
  uint64_t at = 8;
  bool hasData = false, hasLinking = false;
  uint32_t dataCount = 0, segmentAlign = 0;
  // Each section is an id byte, a LEB128 size and its contents; end is where the next section
  // begins.
  while (at < b.size()) {
    const uint8_t id = static_cast<uint8_t>(b[at++]);
    uint32_t size = 0;
    if (!Leb(b, at, size) || !Fits(b, at, size)) return v.problem = "a section past the end", v;
    const uint64_t end = at + size;
    uint64_t p = at;
    uint32_t count = 0;
    std::string name;
    if (id == 2) {  // imports: the memory
      std::string module, field;
      uint32_t flags = 0;
      if (!Leb(b, p, count) || count != 1 || !WasmName(b, p, module) || !WasmName(b, p, field) ||
          p + 2 > end || b[p] != 2 || module != "env" || field != "__linear_memory") {
        return v.problem = "not one import, of the linear memory", v;
      }
      // Skips the import kind byte, 2 for a memory, before its limits: flags 0 means a minimum
      // only.
      ++p;
      if (!Leb(b, p, flags) || flags != 0 || !Leb(b, p, v.memoryPages) || p != end)
        return v.problem = "memory limits", v;
    } else if (id == 11) {  // data: one active segment at offset 0
      uint32_t flags = 0, offset = 0, length = 0;
      // Flags 0 mean an active segment; its offset must be the expression i32.const 0 (0x41, 0,
      // end 0x0B). The length must reach the section end exactly, so p is the file offset of the
      // data.
      if (!Leb(b, p, dataCount) || dataCount != 1 || !Leb(b, p, flags) || flags != 0 || p >= end ||
          b[p++] != 0x41 || !Leb(b, p, offset) || offset != 0 || p >= end || b[p++] != 0x0B ||
          !Leb(b, p, length) || p + length != end) {
        return v.problem = "not one active segment at offset 0 filling the section", v;
      }
      hasData = true;
      v.dataOffset = p;
      v.sectionSize = length;
      v.sectionBytes = b.substr(p, length);
    } else if (id == 0) {
      if (!WasmName(b, p, name)) return v.problem = "custom section name", v;
      if (name != "linking") return v.problem = "an unknown custom section " + name, v;
      // The symbol checks below use dataCount and sectionSize, so the data section must already
      // have been read.
      if (!hasData) return v.problem = "the linking section before the data", v;
      uint32_t version = 0;
      if (!Leb(b, p, version) || version != 2) return v.problem = "linking version", v;
      hasLinking = true;
      // Each subsection is a kind byte and a LEB128 length.
      while (p < end) {
        const uint8_t kind = static_cast<uint8_t>(b[p++]);
        uint32_t length = 0;
        if (!Leb(b, p, length) || p + length > end) return v.problem = "subsection past the end", v;
        const uint64_t subEnd = p + length;
        if (kind == 8) {  // symbol table
          if (!Leb(b, p, count)) return v.problem = "symbol count", v;
          for (uint32_t i = 0; i < count; ++i) {
            ObjectSymbol s;
            uint32_t type = 0, flags = 0, segment = 0, offset = 0, symbolSize = 0;
            if (p >= subEnd) return v.problem = "symbols past the end", v;
            type = static_cast<uint8_t>(b[p++]);
            // Only type 1, a data symbol, is taken, as flags, name, segment, offset and size, so
            // undefined symbols fail.
            if (type != 1 || !Leb(b, p, flags) || !WasmName(b, p, s.name) || !Leb(b, p, segment) ||
                !Leb(b, p, offset) || !Leb(b, p, symbolSize)) {
              return v.problem = "not a defined data symbol", v;
            }
            // Adding in 64 bits keeps a large offset plus size from wrapping past the check.
            if (segment >= dataCount || uint64_t{offset} + symbolSize > v.sectionSize) {
              return v.problem = "a symbol outside its segment", v;
            }
            s.kind = flags;
            // Binding bits 0x3 are zero only for global symbols; bit 0x4 marks hidden.
            s.global = (flags & 0x3) == 0;
            s.hidden = (flags & 0x4) != 0;
            s.section = static_cast<int>(segment) + 1;
            s.value = offset;
            s.size = symbolSize;
            v.symbols.push_back(s);
          }
        } else if (kind == 5) {  // segment info
          uint32_t flags = 0;
          if (!Leb(b, p, count) || count != dataCount || !WasmName(b, p, v.sectionName) ||
              !Leb(b, p, segmentAlign) || !Leb(b, p, flags) || flags != 0) {
            return v.problem = "segment info", v;
          }
          v.alignment = uint64_t{1} << segmentAlign;
        }
        // Every subsection must be read to its exact end, so a nonempty subsection of any kind not
        // handled above is refused.
        if (p != subEnd) return v.problem = "a subsection longer than its contents", v;
      }
    } else {
      return v.problem = "an unexpected section " + std::to_string(id), v;
    }
    at = end;
  }
  // alignment stays 0 when no segment info subsection was read.
  if (!hasData || !hasLinking || v.alignment == 0) return v.problem = "no data or no linking", v;
  // Memory has no protection; read-only data is kept apart by its name.
  v.writable = v.sectionName.compare(0, 8, ".rodata.") != 0;
  v.is64 = false;
  v.ok = true;
  return v;
}
