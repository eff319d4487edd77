// A tiny reader for the object modules the tests write, independent of the
// writer's own layout code.
#pragma once

#include <cstdint>
#include <string>

// Fields of the file header, the first section header, the first symbol record and the string
// table, filled in by ReadCoff. ok is true only when every check passed; otherwise problem says
// which one failed.
struct CoffView {
  bool ok = false;
  std::string problem;
  uint16_t machine = 0, sections = 0, optionalHeader = 0, characteristics = 0;
  uint32_t timeStamp = 0, symbolTable = 0, symbols = 0;
  std::string sectionName;
  uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawPointer = 0, relocPointer = 0,
           linePointer = 0, sectionFlags = 0;
  uint16_t relocs = 0, lines = 0;
  std::string data;
  // The symbol record.
  uint32_t nameZeroes = 0, nameOffset = 0, value = 0;
  int16_t sectionNumber = 0;
  uint16_t type = 0;
  uint8_t storageClass = 0, auxCount = 0;
  uint32_t stringTableSize = 0;
  std::string symbolName;   // read up to its terminator inside the declared table
  std::string afterTable;   // bytes of the file past the declared string table
};

// Reads size bytes from at, least significant first. The caller must keep at + size within bytes.
// For example, bytes 0x34, 0x12 with size 2 give 0x1234.
inline uint32_t LittleEndian(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Reads only the first section and the first symbol, which is all that the modules under test are
// checked for.
inline CoffView ReadCoff(const std::string& file) {
  CoffView v;
  // 60 bytes are the 20-byte file header plus one 40-byte section header. Every field read below
  // lies within them.
  if (file.size() < 60) {
    v.problem = "shorter than the two headers";
    return v;
  }
  v.machine = LittleEndian(file, 0, 2);
  v.sections = LittleEndian(file, 2, 2);
  v.timeStamp = LittleEndian(file, 4, 4);
  v.symbolTable = LittleEndian(file, 8, 4);
  v.symbols = LittleEndian(file, 12, 4);
  v.optionalHeader = LittleEndian(file, 16, 2);
  v.characteristics = LittleEndian(file, 18, 2);
  v.sectionName = file.substr(20, 8);
  v.virtualSize = LittleEndian(file, 28, 4);
  v.virtualAddress = LittleEndian(file, 32, 4);
  v.rawSize = LittleEndian(file, 36, 4);
  v.rawPointer = LittleEndian(file, 40, 4);
  v.relocPointer = LittleEndian(file, 44, 4);
  v.linePointer = LittleEndian(file, 48, 4);
  v.relocs = LittleEndian(file, 52, 2);
  v.lines = LittleEndian(file, 54, 2);
  v.sectionFlags = LittleEndian(file, 56, 4);
  // The sums are taken in 64 bits so that large offsets cannot wrap around. The symbols take 18
  // bytes each, and the 4 is the string table's size field that follows them.
  if (uint64_t{v.rawPointer} + v.rawSize > file.size() ||
      uint64_t{v.symbolTable} + 18 * v.symbols + 4 > file.size()) {
    v.problem = "raw data or symbol table past the end of the file";
    return v;
  }
  v.data = file.substr(v.rawPointer, v.rawSize);
  const size_t s = v.symbolTable;
  v.nameZeroes = LittleEndian(file, s, 4);
  v.nameOffset = LittleEndian(file, s + 4, 4);
  v.value = LittleEndian(file, s + 8, 4);
  v.sectionNumber = static_cast<int16_t>(LittleEndian(file, s + 12, 2));
  v.type = LittleEndian(file, s + 14, 2);
  v.storageClass = static_cast<uint8_t>(file[s + 16]);
  v.auxCount = static_cast<uint8_t>(file[s + 17]);
  // The string table starts right after the last symbol record.
  const size_t table = s + 18 * v.symbols;
  v.stringTableSize = LittleEndian(file, table, 4);
  // The declared size includes its own four bytes, so name offsets count from the start of the
  // table.
  if (table + v.stringTableSize > file.size()) {
    v.problem = "string table past the end of the file";
    return v;
  }
  const std::string declared = file.substr(table, v.stringTableSize);
  const size_t end = declared.find('\0', v.nameOffset);
  // Nonzero first four bytes mean a short name stored inside the symbol record. This reader
  // accepts only the string-table form, with a terminator before the table's declared end.
  if (v.nameZeroes != 0 || end == std::string::npos) {
    v.problem = "symbol name not terminated inside the declared string table";
    return v;
  }
  v.symbolName = declared.substr(v.nameOffset, end - v.nameOffset);
  // Anything here lies past the declared table, so a test can check that nothing trails it.
  v.afterTable = file.substr(table + v.stringTableSize);
  v.ok = true;
  return v;
}
