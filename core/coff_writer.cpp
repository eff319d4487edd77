// The PE/COFF object module for Windows on x86, x64 and ARM64: one section of
// data, its symbols and a string table. With no option set, the i386 module
// holds exactly the data, its one symbol and the fixed string table.
#include <vector>

#include "object_writers.h"

namespace quillbyte {

namespace {

constexpr uint16_t IMAGE_FILE_RELOCS_STRIPPED = 0x0001;
constexpr uint16_t IMAGE_FILE_LINE_NUMS_STRIPPED = 0x0004;
constexpr uint32_t IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
constexpr uint32_t IMAGE_SCN_LNK_INFO = 0x00000200;
constexpr uint32_t IMAGE_SCN_LNK_REMOVE = 0x00000800;
constexpr uint32_t IMAGE_SCN_ALIGN_1BYTES = 0x00100000;
constexpr uint32_t IMAGE_SCN_MEM_READ = 0x40000000;
constexpr uint32_t IMAGE_SCN_MEM_WRITE = 0x80000000;
constexpr int IMAGE_SCN_ALIGN_SHIFT = 20;  // IMAGE_SCN_ALIGN_1BYTES is 1 << 20
constexpr int16_t IMAGE_SYM_ABSOLUTE = -1;
constexpr uint16_t IMAGE_SYM_TYPE_NULL = 0;
constexpr uint8_t IMAGE_SYM_CLASS_EXTERNAL = 2;
constexpr uint8_t IMAGE_SYM_CLASS_STATIC = 3;
// @feat.00 bit 0: every handler the object registers is in a SafeSEH table
// (it registers none).
constexpr uint32_t kFeatSafeSeh = 0x01;

constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 18;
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

// Everything but the data's size, which only moves the symbol table.
struct CoffLayout {
  uint16_t Machine;
  uint32_t SectionFlags;
  std::string SectionName;  // the 8-byte field: the name, or "/" and its string table offset
  uint32_t Terminator;      // bytes after the data inside the section: 0 or 1
  // Linker directives in a second section, .drectve, between the section
  // headers and the data; empty: no such section.
  std::string Directives;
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
    const std::string symbol = SymbolNameFor(*options.Target, options.LabelName);
    std::vector<std::string> names = {options.LabelName};
    AddLongName(symbol, false, 1);
    if (options.EndSymbol) {
      AddLongName(symbol + "_end", true, 1);
      names.push_back(options.LabelName + "_end");
    }
    if (DefinesSizeSymbol(options)) {
      AddLongName(symbol + "_size", true, IMAGE_SYM_ABSOLUTE);
      names.push_back(options.LabelName + "_size");
    }
    if (options.Hidden) {
      // Linkers export every global symbol of a DLL that marks none for export
      // itself; this directive leaves the data's names out. Names are given as
      // C spells them, without the target's decoration.
      for (const std::string& name : names) {
        layout_.Directives += " -exclude-symbols:\"" + name + "\"";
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
    const uint32_t sections = layout_.Directives.empty() ? 1 : 2;
    layout_.DataOffset = kFileHeaderSize + sections * kSectionHeaderSize +
                         static_cast<uint32_t>(layout_.Directives.size());
    if (options.SafeSeh) {
      layout_.Symbols.push_back(
          {"@feat.00", false, 0, false, kFeatSafeSeh, IMAGE_SYM_ABSOLUTE, IMAGE_SYM_CLASS_STATIC});
    }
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
    const bool directives = !layout_.Directives.empty();
    head.reserve(layout_.DataOffset);
    // File header.
    Put16(head, layout_.Machine);
    Put16(head, directives ? 2 : 1);                                  // NumberOfSections
    Put32(head, 0);                                                   // TimeDateStamp
    Put32(head, layout_.DataOffset + dataSize + layout_.Terminator);  // PointerToSymbolTable
    Put32(head, static_cast<uint32_t>(layout_.Symbols.size()));
    Put16(head, 0);  // SizeOfOptionalHeader
    Put16(head, IMAGE_FILE_RELOCS_STRIPPED | IMAGE_FILE_LINE_NUMS_STRIPPED);
    // Section headers.
    PutSection(head, layout_.SectionName.c_str(), dataSize + layout_.Terminator, layout_.DataOffset,
               layout_.SectionFlags);
    if (directives) {
      const uint32_t size = static_cast<uint32_t>(layout_.Directives.size());
      PutSection(head, ".drectve", size, layout_.DataOffset - size,
                 IMAGE_SCN_LNK_INFO | IMAGE_SCN_LNK_REMOVE | IMAGE_SCN_ALIGN_1BYTES);
      head += layout_.Directives;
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
                         uint32_t flags) {
    PutName(head, name, kShortNameSize);
    Put32(head, 0);  // VirtualSize
    Put32(head, 0);  // VirtualAddress
    Put32(head, size);
    Put32(head, offset);
    Put32(head, 0);  // PointerToRelocations
    Put32(head, 0);  // PointerToLinenumbers
    Put16(head, 0);  // NumberOfRelocations
    Put16(head, 0);  // NumberOfLinenumbers
    Put32(head, flags);
  }

  // An external symbol named through the string table, as the module always
  // has named them: at the start of the data, or valued the byte count (the
  // end in the data section, the size as an absolute symbol).
  void AddLongName(const std::string& name, bool valueIsDataSize, int16_t section) {
    const uint32_t offset = 4 + static_cast<uint32_t>(layout_.Strings.size());
    layout_.Strings += name;
    layout_.Strings += '\0';
    layout_.Symbols.push_back(
        {name, true, offset, valueIsDataSize, 0, section, IMAGE_SYM_CLASS_EXTERNAL});
  }

  CoffLayout layout_;
};

}  // namespace

std::unique_ptr<ObjectWriter> MakeCoffWriter(const ObjectOptions& options) {
  return std::unique_ptr<ObjectWriter>(new CoffWriter(options));
}

}  // namespace quillbyte
