// The i386 PE/COFF object module that carries a file's bytes in one .data
// section under one external symbol.
#pragma once

#include <cstdint>
#include <string>

namespace quillbyte {

constexpr uint16_t IMAGE_FILE_MACHINE_I386 = 0x014C;
constexpr uint16_t IMAGE_FILE_RELOCS_STRIPPED = 0x0001;
constexpr uint16_t IMAGE_FILE_LINE_NUMS_STRIPPED = 0x0004;
constexpr uint32_t IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
constexpr uint32_t IMAGE_SCN_MEM_READ = 0x40000000;
constexpr uint32_t IMAGE_SCN_MEM_WRITE = 0x80000000;
constexpr uint32_t IMAGE_SCN_ALIGN_MASK = 0x00F00000;
constexpr uint8_t IMAGE_SYM_CLASS_EXTERNAL = 2;

constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 18;
constexpr uint32_t kRawDataOffset = kFileHeaderSize + kSectionHeaderSize;  // 60
// Declared string table size for names of up to kShortNameLimit bytes.
constexpr uint32_t kStringTableSize = 64;
constexpr uint32_t kShortNameLimit = 59;

// The fourteen alignment texts, in the order the window lists them.
constexpr const char* kAlignmentTexts[] = {"1",   "2",   "4",    "8",    "16",
                                           "32",  "64",  "128",  "256",  "512",
                                           "1024", "2048", "4096", "8192"};
constexpr int kAlignmentCount = 14;

// IMAGE_SCN_ALIGN_* flag for an exact alignment text, 0 for any other text.
uint32_t AlignmentFlag(const char* text);

// Where each region of a module lies, for a data size and symbol length.
struct ModuleLayout {
  uint32_t DataSize;
  uint32_t SymbolTableOffset;   // 60 + S
  uint32_t StringTableSize;     // value of the size field
  uint32_t ZeroRun;             // zero bytes after the name
  uint64_t FileSize;
};

// Layout for data of size bytes and a symbol name of nameLength bytes.
ModuleLayout LayoutModule(uint32_t size, uint32_t nameLength);

// Largest data size whose module still fits 32-bit offsets and sizes.
uint64_t MaxModuleDataSize(uint32_t nameLength);

// The bytes before the data (file and section headers) and after it (symbol,
// string table), for a layout.
std::string ModuleHead(const ModuleLayout& layout, uint32_t alignmentFlag);
std::string ModuleTail(const ModuleLayout& layout, const std::string& symbolName);

class FileBlock;
class PendingFile;

// Writes the whole module to an open pending file.
bool EmitObjectModule(PendingFile& file, const unsigned char* data, uint32_t dataSize,
                      const char* symbolName, uint32_t alignmentFlag, std::string& error);

// The same for data held in a block (the whole block is the data).
bool EmitObjectModule(PendingFile& file, const FileBlock& data, const char* symbolName,
                      uint32_t alignmentFlag, std::string& error);

// Creates or replaces fileName with the module for the data. Writes through a
// temporary file in the same folder, so a failed run leaves any earlier file
// untouched. Returns false and sets error on failure.
bool WriteObjectModule(const char* fileName, const unsigned char* data, uint32_t dataSize,
                       const char* symbolName, uint32_t alignmentFlag, std::string& error);

}  // namespace quillbyte
