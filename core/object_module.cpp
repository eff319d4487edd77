// The i386 PE/COFF object module: layout, alignment flags and the writer.
#include "object_module.h"

#include <cstring>

#include "file_io.h"
#include "text.h"

namespace quillbyte {

namespace {

void Put16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Bytes after the string table's size field: the name, then zeros. Names of up
// to kShortNameLimit bytes keep the fixed 64-byte table (and its one extra zero
// byte past it); longer names get a table that holds the name and terminator.
constexpr uint32_t kTailAfterSizeField = 61;

}  // namespace

uint32_t AlignmentFlag(const char* text) {
  for (int k = 0; k < kAlignmentCount; ++k) {
    if (std::strcmp(text, kAlignmentTexts[k]) == 0) return static_cast<uint32_t>(k + 1) << 20;
  }
  return 0;
}

ModuleLayout LayoutModule(uint32_t size, uint32_t nameLength) {
  ModuleLayout layout;
  layout.DataSize = size;
  layout.SymbolTableOffset = kRawDataOffset + size;
  if (nameLength <= kShortNameLimit) {
    layout.StringTableSize = kStringTableSize;
    layout.ZeroRun = kTailAfterSizeField - nameLength;
  } else {
    layout.StringTableSize = 4 + nameLength + 1;
    layout.ZeroRun = 1;
  }
  layout.FileSize = uint64_t{layout.SymbolTableOffset} + kSymbolSize + 4 + nameLength + layout.ZeroRun;
  return layout;
}

uint64_t MaxModuleDataSize(uint32_t nameLength) {
  const ModuleLayout empty = LayoutModule(0, nameLength);
  return 0xFFFFFFFFull - empty.FileSize;
}

std::string ModuleHead(const ModuleLayout& layout, uint32_t alignmentFlag) {
  std::string head;
  head.reserve(kRawDataOffset);
  // File header.
  Put16(head, IMAGE_FILE_MACHINE_I386);
  Put16(head, 1);  // NumberOfSections
  Put32(head, 0);  // TimeDateStamp
  Put32(head, layout.SymbolTableOffset);
  Put32(head, 1);  // NumberOfSymbols
  Put16(head, 0);  // SizeOfOptionalHeader
  Put16(head, IMAGE_FILE_RELOCS_STRIPPED | IMAGE_FILE_LINE_NUMS_STRIPPED);
  // Section header of .data.
  head.append(".data\0\0\0", 8);
  Put32(head, 0);  // VirtualSize
  Put32(head, 0);  // VirtualAddress
  Put32(head, layout.DataSize);
  Put32(head, kRawDataOffset);
  Put32(head, 0);  // PointerToRelocations
  Put32(head, 0);  // PointerToLinenumbers
  Put16(head, 0);  // NumberOfRelocations
  Put16(head, 0);  // NumberOfLinenumbers
  Put32(head, IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE |
                  (alignmentFlag & IMAGE_SCN_ALIGN_MASK));
  return head;
}

std::string ModuleTail(const ModuleLayout& layout, const std::string& symbolName) {
  std::string tail;
  // The one symbol, named through the string table at offset 4.
  Put32(tail, 0);
  Put32(tail, 4);
  Put32(tail, 0);  // Value: the first data byte
  Put16(tail, 1);  // SectionNumber
  Put16(tail, 0);  // Type
  tail.push_back(static_cast<char>(IMAGE_SYM_CLASS_EXTERNAL));
  tail.push_back(0);  // NumberOfAuxSymbols
  // String table.
  Put32(tail, layout.StringTableSize);
  tail += symbolName;
  tail.append(layout.ZeroRun, '\0');
  return tail;
}

bool EmitObjectModule(PendingFile& file, const unsigned char* data, uint32_t dataSize,
                      const char* symbolName, uint32_t alignmentFlag, std::string& error) {
  const ModuleLayout layout = LayoutModule(dataSize, TextLength(symbolName));
  const std::string head = ModuleHead(layout, alignmentFlag);
  const std::string tail = ModuleTail(layout, symbolName);
  return file.Write(head.data(), head.size(), error) && file.Write(data, dataSize, error) &&
         file.Write(tail.data(), tail.size(), error);
}

bool EmitObjectModule(PendingFile& file, const FileBlock& data, const char* symbolName,
                      uint32_t alignmentFlag, std::string& error) {
  const ModuleLayout layout = LayoutModule(data.Size(), TextLength(symbolName));
  const std::string head = ModuleHead(layout, alignmentFlag);
  const std::string tail = ModuleTail(layout, symbolName);
  return file.Write(head.data(), head.size(), error) && file.WriteBlock(data, error) &&
         file.Write(tail.data(), tail.size(), error);
}

bool WriteObjectModule(const char* fileName, const unsigned char* data, uint32_t dataSize,
                       const char* symbolName, uint32_t alignmentFlag, std::string& error) {
  PendingFile file;
  return file.Create(fileName, error) &&
         EmitObjectModule(file, data, dataSize, symbolName, alignmentFlag, error) &&
         file.Close(error) && file.Replace(error);
}

}  // namespace quillbyte
