// The PE/COFF object module for Windows on x86, x64 and ARM64: one section of
// data, where asked a read-only section of the byte count and the import
// slots of hidden symbols, the symbols and a string table. With no option set,
// the i386 module holds exactly the data, its one symbol and the fixed string
// table.
#include <vector>

#include "object_writers.h"

namespace quillbyte {

namespace {

constexpr uint16_t IMAGE_FILE_RELOCS_STRIPPED = 0x0001;
constexpr uint16_t IMAGE_FILE_LINE_NUMS_STRIPPED = 0x0004;
constexpr uint32_t IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
constexpr uint32_t IMAGE_SCN_MEM_READ = 0x40000000;
constexpr uint32_t IMAGE_SCN_MEM_WRITE = 0x80000000;
constexpr int IMAGE_SCN_ALIGN_SHIFT = 20;  // IMAGE_SCN_ALIGN_1BYTES is 1 << 20
constexpr int16_t IMAGE_SYM_ABSOLUTE = -1;
constexpr uint16_t IMAGE_SYM_TYPE_NULL = 0;
constexpr uint8_t IMAGE_SYM_CLASS_EXTERNAL = 2;
constexpr uint8_t IMAGE_SYM_CLASS_STATIC = 3;
constexpr uint16_t IMAGE_FILE_MACHINE_I386 = 0x014C;
constexpr uint16_t IMAGE_FILE_MACHINE_AMD64 = 0x8664;
constexpr uint16_t IMAGE_REL_I386_DIR32 = 0x0006;
constexpr uint16_t IMAGE_REL_AMD64_ADDR64 = 0x0001;
constexpr uint16_t IMAGE_REL_ARM64_ADDR64 = 0x000E;
// @feat.00 bit 0: every handler the object registers is in a SafeSEH table
// (it registers none).
constexpr uint32_t kFeatSafeSeh = 0x01;

constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 18;
constexpr uint32_t kRelocationSize = 10;
constexpr int16_t kDataSection = 1;
constexpr int16_t kCountSection = 2;  // the byte count and the import slots
// A symbol of this prefix and a name, defined, stands for the slot that holds
// the address of the name when it is imported from a DLL. Linkers that export
// a DLL's symbols by themselves (GNU ld, lld in MinGW mode) export none that
// has one, nor the slot itself; code declared dllimport reads the address there.
constexpr const char* kImportPrefix = "__imp_";
constexpr uint32_t kShortNameSize = 8;
// Short string tables are declared 64 bytes long and written one zero longer;
// modules have always been laid out so, and the byte-exact checks keep it.
constexpr uint32_t kMinimumStringTableSize = 64;

struct CoffSymbol {
  std::string Name;
  bool InStringTable;  // else the name fills the record's 8-byte field
  uint32_t NameOffset;
  bool ValueIsDataSize;  // the end symbol's value is the byte count
  uint32_t Value;
  int16_t SectionNumber;
  uint8_t StorageClass;
};

// A word of the second section: the byte count, or the address of a symbol.
struct CountWord {
  bool IsDataSize;
  uint32_t Symbol;  // the symbol table index whose address it holds
};

// Everything but the data's size, which only moves the symbol table.
struct CoffLayout {
  uint16_t Machine;
  uint16_t Characteristics;
  uint32_t SectionFlags;
  std::string SectionName;  // the 8-byte field: the name, or "/" and its string table offset
  uint32_t Terminator;      // bytes after the data inside the section: 0 or 1
  // The second section, .rdata, between the section headers and the data,
  // and its relocations after it; no words: no such section.
  std::vector<CountWord> Words;
  uint32_t WordSize;
  uint16_t RelocationType;
  uint32_t WordsOffset, RelocationsOffset, RelocationCount;
  uint32_t DataOffset;
  std::vector<CoffSymbol> Symbols;
  std::string Strings;       // the names after the table's size field, with their terminators
  uint32_t StringTableSize;  // the size field
  uint32_t TailSize;
};

class CoffWriter : public ObjectWriter {
 public:
  explicit CoffWriter(const ObjectOptions& options) {
    layout_.Machine = static_cast<uint16_t>(options.Target->MachineCode);
    const uint32_t alignFlag = (Log2(options.Alignment) + 1) << IMAGE_SCN_ALIGN_SHIFT;
    layout_.SectionFlags = IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ |
                           (options.ReadOnly ? 0 : IMAGE_SCN_MEM_WRITE) | alignFlag;
    layout_.Terminator = options.ZeroTerminate ? 1 : 0;
    layout_.WordSize = options.Target->Bits / 8;
    layout_.RelocationType = layout_.Machine == IMAGE_FILE_MACHINE_I386    ? IMAGE_REL_I386_DIR32
                             : layout_.Machine == IMAGE_FILE_MACHINE_AMD64 ? IMAGE_REL_AMD64_ADDR64
                                                                           : IMAGE_REL_ARM64_ADDR64;
    const std::string symbol = SymbolNameFor(*options.Target, options.LabelName);
    std::vector<uint32_t> own = {AddLongName(symbol, false, 0, kDataSection)};
    if (options.EndSymbol) own.push_back(AddLongName(symbol + "_end", true, 0, kDataSection));
    // The byte count is an object holding it, not an absolute symbol: code
    // that reaches data relative to where it runs (x64, ARM64) takes an
    // absolute symbol for an address and gets the count wrong.
    if (DefinesSizeSymbol(options)) {
      own.push_back(AddLongName(symbol + "_size", false, WordsOffsetOf(0), kCountSection));
      layout_.Words.push_back({true, 0});
    }
    if (options.SafeSeh) {
      layout_.Symbols.push_back(
          {"@feat.00", false, 0, false, kFeatSafeSeh, IMAGE_SYM_ABSOLUTE, IMAGE_SYM_CLASS_STATIC});
    }
    if (options.Hidden) {
      // Hidden symbols get their import slots, so that no linker exports
      // them from a DLL; every linker takes such a module, with no directive
      // or option.
      for (uint32_t index : own) {
        const std::string name = kImportPrefix + layout_.Symbols[index].Name;
        const uint32_t at = static_cast<uint32_t>(layout_.Words.size());
        AddLongName(name, false, WordsOffsetOf(at), kCountSection);
        layout_.Words.push_back({false, index});
      }
    }
    // A name longer than the field is kept in the string table.
    layout_.SectionName =
        options.SectionName.empty() ? (options.ReadOnly ? ".rdata" : ".data") : options.SectionName;
    if (layout_.SectionName.size() > kShortNameSize) {
      const uint32_t offset = 4 + static_cast<uint32_t>(layout_.Strings.size());
      layout_.Strings += layout_.SectionName + '\0';
      layout_.SectionName = "/" + std::to_string(offset);
    }
    layout_.RelocationCount = 0;
    for (const CountWord& word : layout_.Words) layout_.RelocationCount += word.IsDataSize ? 0 : 1;
    layout_.Characteristics = (layout_.RelocationCount == 0 ? IMAGE_FILE_RELOCS_STRIPPED : 0) |
                              IMAGE_FILE_LINE_NUMS_STRIPPED;
    const uint32_t sections = layout_.Words.empty() ? 1 : 2;
    layout_.WordsOffset = kFileHeaderSize + sections * kSectionHeaderSize;
    layout_.RelocationsOffset =
        layout_.WordsOffset + layout_.WordSize * static_cast<uint32_t>(layout_.Words.size());
    layout_.DataOffset = layout_.RelocationsOffset + kRelocationSize * layout_.RelocationCount;
    const uint32_t tableBytes = 4 + static_cast<uint32_t>(layout_.Strings.size());
    layout_.StringTableSize =
        tableBytes <= kMinimumStringTableSize ? kMinimumStringTableSize : tableBytes;
    const uint32_t written =
        tableBytes <= kMinimumStringTableSize ? kMinimumStringTableSize + 1 : tableBytes;
    layout_.Strings.resize(written - 4, '\0');
    layout_.TailSize =
        layout_.Terminator + kSymbolSize * static_cast<uint32_t>(layout_.Symbols.size()) + written;
  }

  std::string Head(uint32_t dataSize) const override {
    std::string head;
    const bool words = !layout_.Words.empty();
    head.reserve(layout_.DataOffset);
    // File header.
    Put16(head, layout_.Machine);
    Put16(head, words ? 2 : 1);                                       // NumberOfSections
    Put32(head, 0);                                                   // TimeDateStamp
    Put32(head, layout_.DataOffset + dataSize + layout_.Terminator);  // PointerToSymbolTable
    Put32(head, static_cast<uint32_t>(layout_.Symbols.size()));
    Put16(head, 0);  // SizeOfOptionalHeader
    Put16(head, layout_.Characteristics);
    // Section headers.
    PutSection(head, layout_.SectionName.c_str(), dataSize + layout_.Terminator, layout_.DataOffset,
               0, 0, layout_.SectionFlags);
    if (words) {
      const uint32_t alignFlag = (Log2(layout_.WordSize) + 1) << IMAGE_SCN_ALIGN_SHIFT;
      PutSection(head, ".rdata", layout_.RelocationsOffset - layout_.WordsOffset,
                 layout_.WordsOffset, layout_.RelocationCount == 0 ? 0 : layout_.RelocationsOffset,
                 layout_.RelocationCount,
                 IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ | alignFlag);
      // The words: the count, and the slots, which the linker fills in.
      for (const CountWord& word : layout_.Words) {
        Put32(head, word.IsDataSize ? dataSize : 0);
        if (layout_.WordSize == 8) Put32(head, 0);
      }
      for (size_t i = 0; i < layout_.Words.size(); ++i) {
        if (layout_.Words[i].IsDataSize) continue;
        Put32(head, WordsOffsetOf(static_cast<uint32_t>(i)));
        Put32(head, layout_.Words[i].Symbol);
        Put16(head, layout_.RelocationType);
      }
    }
    return head;
  }

  std::string Tail(uint32_t dataSize) const override {
    std::string tail(layout_.Terminator, '\0');
    for (const CoffSymbol& symbol : layout_.Symbols) {
      if (symbol.InStringTable) {
        Put32(tail, 0);
        Put32(tail, symbol.NameOffset);
      } else {
        PutName(tail, symbol.Name.c_str(), kShortNameSize);
      }
      Put32(tail, symbol.ValueIsDataSize ? dataSize : symbol.Value);
      Put16(tail, static_cast<uint16_t>(symbol.SectionNumber));
      Put16(tail, IMAGE_SYM_TYPE_NULL);
      Put8(tail, symbol.StorageClass);
      Put8(tail, 0);  // NumberOfAuxSymbols
    }
    Put32(tail, layout_.StringTableSize);
    tail += layout_.Strings;
    return tail;
  }

  uint32_t MaxDataSize() const override {
    return 0xFFFFFFFFu - layout_.DataOffset - layout_.TailSize;
  }

 private:
  static void PutSection(std::string& head, const char* name, uint32_t size, uint32_t offset,
                         uint32_t relocations, uint32_t relocationCount, uint32_t flags) {
    PutName(head, name, kShortNameSize);
    Put32(head, 0);  // VirtualSize
    Put32(head, 0);  // VirtualAddress
    Put32(head, size);
    Put32(head, offset);
    Put32(head, relocations);  // PointerToRelocations
    Put32(head, 0);            // PointerToLinenumbers
    Put16(head, relocationCount);
    Put16(head, 0);  // NumberOfLinenumbers
    Put32(head, flags);
  }

  uint32_t WordsOffsetOf(uint32_t word) const { return word * layout_.WordSize; }

  // An external symbol named through the string table, as the module always
  // has named them: at the start of the data, valued the byte count (the
  // end), or at a word of the second section. Returns its index.
  uint32_t AddLongName(const std::string& name, bool valueIsDataSize, uint32_t value,
                       int16_t section) {
    const uint32_t offset = 4 + static_cast<uint32_t>(layout_.Strings.size());
    layout_.Strings += name;
    layout_.Strings += '\0';
    layout_.Symbols.push_back(
        {name, true, offset, valueIsDataSize, value, section, IMAGE_SYM_CLASS_EXTERNAL});
    return static_cast<uint32_t>(layout_.Symbols.size() - 1);
  }

  CoffLayout layout_;
};

}  // namespace

std::unique_ptr<ObjectWriter> MakeCoffWriter(const ObjectOptions& options) {
  return std::unique_ptr<ObjectWriter>(new CoffWriter(options));
}

}  // namespace quillbyte
