// The 64-bit Mach-O object for macOS on x86-64 and ARM64: one unnamed segment
// holding one section of data and, where asked, one of its byte count, the
// platform it was built for, a symbol table and the dynamic linker's view of
// it. Symbols and names come before the data, so the head has one length for
// every data size; the tail is the terminator and the byte count's word.
#include "object_writers.h"

namespace quillbyte {

namespace {

constexpr uint32_t MH_MAGIC_64 = 0xFEEDFACF;
constexpr uint32_t MH_OBJECT = 0x1;
constexpr uint32_t MH_SUBSECTIONS_VIA_SYMBOLS = 0x2000;
constexpr uint32_t LC_SYMTAB = 0x2;
constexpr uint32_t LC_DYSYMTAB = 0xB;
constexpr uint32_t LC_SEGMENT_64 = 0x19;
constexpr uint32_t LC_VERSION_MIN_MACOSX = 0x24;
constexpr uint32_t LC_BUILD_VERSION = 0x32;
constexpr uint32_t PLATFORM_MACOS = 1;
// The first macOS whose linker reads LC_BUILD_VERSION; older minimums are
// given by LC_VERSION_MIN_MACOSX, as compilers write them.
constexpr uint32_t kBuildVersionSince = 0x000A0E00;  // 10.14
constexpr uint32_t VM_PROT_ALL = 0x7;                // read, write, execute
constexpr uint32_t S_REGULAR = 0x0;
constexpr uint8_t N_EXT = 0x01;
constexpr uint8_t N_PEXT = 0x10;  // private extern: linked, never exported
constexpr uint8_t N_SECT = 0x0E;
// n_desc: the symbol points into the piece of the symbol before it and starts
// no piece of its own, so dead stripping keeps the data and its end together.
constexpr uint16_t N_ALT_ENTRY = 0x0200;

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kSegmentCommandSize = 72;
constexpr uint32_t kSectionSize = 80;
constexpr uint32_t kBuildVersionSize = 24;
constexpr uint32_t kVersionMinSize = 16;
constexpr uint32_t kSymtabCommandSize = 24;
constexpr uint32_t kDysymtabCommandSize = 80;
constexpr uint32_t kCommandCount = 4;
constexpr uint32_t kCountSize = 8;  // the byte count, a 64-bit word
constexpr uint32_t kNlistSize = 16;
constexpr uint32_t kNameFieldSize = 16;
constexpr uint32_t kHeadPadding = 16;  // the data starts on a 16-byte file offset

struct MachOSymbol {
  uint32_t NameOffset;
  uint8_t Type;     // n_type
  uint8_t Section;  // n_sect
  uint16_t Desc;    // n_desc
  bool AtEnd;       // value: the byte count (the end), else 0
  bool AtCount;     // value: the address of the byte count
};

struct MachOLayout {
  uint32_t CpuType, CpuSubtype, MinimumOs;
  std::string SegmentName;
  std::string SectionName;
  uint32_t AlignLog2;
  uint32_t Terminator;
  bool Count;             // a second section, __TEXT,__const, holds the byte count
  uint32_t CommandsSize;  // with the version command that says MinimumOs
  // External symbols only, sorted by name, as the dynamic symbol table wants
  // them: the label, its end, its size.
  MachOSymbol Symbols[3];
  uint32_t SymbolCount;
  std::string Strings;
  uint32_t SymbolsOffset, StringsOffset, DataOffset;
};

class MachOWriter : public ObjectWriter {
 public:
  explicit MachOWriter(const ObjectOptions& options) {
    MachOLayout& l = layout_;
    const TargetInfo& target = *options.Target;
    l.CpuType = target.MachineCode;
    l.CpuSubtype = target.MachineSubtype;
    l.MinimumOs = target.MinimumOs;
    if (options.SectionName.empty()) {
      l.SegmentName = options.ReadOnly ? "__TEXT" : "__DATA";
      l.SectionName = options.ReadOnly ? "__const" : "__data";
    } else {
      const std::string::size_type comma = options.SectionName.find(',');
      l.SegmentName = options.SectionName.substr(0, comma);
      l.SectionName = options.SectionName.substr(comma + 1);
    }
    l.AlignLog2 = Log2(options.Alignment);
    l.Terminator = options.ZeroTerminate ? 1 : 0;
    const uint8_t external = N_EXT | (options.Hidden ? N_PEXT : 0);
    // Index 0 of the string table stands for "no name".
    l.Strings = std::string(1, '\0');
    const std::string symbol = SymbolNameFor(target, options.LabelName);
    l.SymbolCount = 0;
    l.Symbols[l.SymbolCount++] = {
        AddName(symbol), static_cast<uint8_t>(N_SECT | external), 1, 0, false, false};
    if (options.EndSymbol) {
      l.Symbols[l.SymbolCount++] = {AddName(symbol + "_end"),
                                    static_cast<uint8_t>(N_SECT | external),
                                    1,
                                    N_ALT_ENTRY,
                                    true,
                                    false};
    }
    // The byte count is an object holding it, not an absolute symbol, so
    // that code reaching it relative to where it runs reads it right.
    l.Count = DefinesSizeSymbol(options);
    if (l.Count) {
      l.Symbols[l.SymbolCount++] = {
          AddName(symbol + "_size"), static_cast<uint8_t>(N_SECT | external), 2, 0, false, true};
    }
    l.CommandsSize = kSegmentCommandSize + kSectionSize * (l.Count ? 2 : 1) +
                     (l.MinimumOs < kBuildVersionSince ? kVersionMinSize : kBuildVersionSize) +
                     kSymtabCommandSize + kDysymtabCommandSize;
    l.Strings.resize((l.Strings.size() + 7) / 8 * 8, '\0');
    l.SymbolsOffset = kHeaderSize + l.CommandsSize;
    l.StringsOffset = l.SymbolsOffset + l.SymbolCount * kNlistSize;
    const uint32_t end = l.StringsOffset + static_cast<uint32_t>(l.Strings.size());
    l.DataOffset = (end + kHeadPadding - 1) / kHeadPadding * kHeadPadding;
  }

  std::string Head(uint32_t dataSize) const override {
    const MachOLayout& l = layout_;
    const uint64_t sectionSize = uint64_t{dataSize} + l.Terminator;
    // The count follows the data, in memory as in the file.
    const uint64_t countAddress = CountAddress(dataSize);
    const uint64_t segmentSize = l.Count ? countAddress + kCountSize : sectionSize;
    std::string head;
    head.reserve(l.DataOffset);
    // mach_header_64
    Put32(head, MH_MAGIC_64);
    Put32(head, l.CpuType);
    Put32(head, l.CpuSubtype);
    Put32(head, MH_OBJECT);
    Put32(head, kCommandCount);
    Put32(head, l.CommandsSize);
    Put32(head, MH_SUBSECTIONS_VIA_SYMBOLS);
    Put32(head, 0);  // reserved
    // LC_SEGMENT_64: an object's one segment has no name.
    Put32(head, LC_SEGMENT_64);
    Put32(head, kSegmentCommandSize + kSectionSize * (l.Count ? 2 : 1));
    PutName(head, "", kNameFieldSize);
    Put64(head, 0);                // vmaddr
    Put64(head, segmentSize);      // vmsize
    Put64(head, l.DataOffset);     // fileoff
    Put64(head, segmentSize);      // filesize
    Put32(head, VM_PROT_ALL);      // maxprot
    Put32(head, VM_PROT_ALL);      // initprot
    Put32(head, l.Count ? 2 : 1);  // nsects
    Put32(head, 0);                // flags
    PutSection(head, l.SectionName, l.SegmentName, 0, sectionSize, l.DataOffset, l.AlignLog2);
    if (l.Count) {
      PutSection(head, "__const", "__TEXT", countAddress, kCountSize,
                 static_cast<uint32_t>(l.DataOffset + countAddress), Log2(kCountSize));
    }
    if (l.MinimumOs < kBuildVersionSince) {
      Put32(head, LC_VERSION_MIN_MACOSX);
      Put32(head, kVersionMinSize);
      Put32(head, l.MinimumOs);
      Put32(head, 0);  // sdk
    } else {
      Put32(head, LC_BUILD_VERSION);
      Put32(head, kBuildVersionSize);
      Put32(head, PLATFORM_MACOS);
      Put32(head, l.MinimumOs);
      Put32(head, 0);  // sdk
      Put32(head, 0);  // ntools
    }
    // LC_SYMTAB
    Put32(head, LC_SYMTAB);
    Put32(head, kSymtabCommandSize);
    Put32(head, l.SymbolsOffset);
    Put32(head, l.SymbolCount);
    Put32(head, l.StringsOffset);
    Put32(head, static_cast<uint32_t>(l.Strings.size()));
    // LC_DYSYMTAB: no local symbols, every symbol an external definition,
    // nothing undefined, no tables of the dynamic linker.
    Put32(head, LC_DYSYMTAB);
    Put32(head, kDysymtabCommandSize);
    Put32(head, 0);              // ilocalsym
    Put32(head, 0);              // nlocalsym
    Put32(head, 0);              // iextdefsym
    Put32(head, l.SymbolCount);  // nextdefsym
    Put32(head, l.SymbolCount);  // iundefsym
    Put32(head, 0);              // nundefsym
    for (int field = 0; field < 12; ++field) Put32(head, 0);
    // nlist_64 entries.
    for (uint32_t i = 0; i < l.SymbolCount; ++i) {
      const MachOSymbol& symbol = l.Symbols[i];
      Put32(head, symbol.NameOffset);
      Put8(head, symbol.Type);
      Put8(head, symbol.Section);
      Put16(head, symbol.Desc);
      Put64(head, symbol.AtEnd ? dataSize : symbol.AtCount ? countAddress : 0);
    }
    head += l.Strings;
    head.resize(l.DataOffset, '\0');
    return head;
  }

  std::string Tail(uint32_t dataSize) const override {
    std::string tail = TerminatorTail(layout_.Terminator);
    if (layout_.Count) {
      tail.resize(CountAddress(dataSize) - dataSize, '\0');
      Put64(tail, dataSize);
    }
    return tail;
  }

  uint32_t MaxDataSize() const override {
    const MachOLayout& l = layout_;
    if (!l.Count) return MaxDataAfterHead(l.DataOffset, l.Terminator);
    // The count's word, aligned, must end within 32 bits too.
    const uint32_t room = (0xFFFFFFFFu - kCountSize - l.DataOffset) / kCountSize * kCountSize;
    return room - l.Terminator;
  }

 private:
  // Where the byte count's word sits: after the data and its terminator.
  uint64_t CountAddress(uint32_t dataSize) const {
    return (uint64_t{dataSize} + layout_.Terminator + kCountSize - 1) / kCountSize * kCountSize;
  }

  static void PutSection(std::string& head, const std::string& name, const std::string& segment,
                         uint64_t address, uint64_t size, uint32_t offset, uint32_t alignLog2) {
    PutName(head, name.c_str(), kNameFieldSize);
    PutName(head, segment.c_str(), kNameFieldSize);
    Put64(head, address);
    Put64(head, size);
    Put32(head, offset);
    Put32(head, alignLog2);
    Put32(head, 0);  // reloff
    Put32(head, 0);  // nreloc
    Put32(head, S_REGULAR);
    Put32(head, 0);  // reserved1
    Put32(head, 0);  // reserved2
    Put32(head, 0);  // reserved3
  }

  uint32_t AddName(const std::string& name) {
    const uint32_t offset = static_cast<uint32_t>(layout_.Strings.size());
    layout_.Strings += name;
    layout_.Strings += '\0';
    return offset;
  }

  MachOLayout layout_;
};

}  // namespace

std::unique_ptr<ObjectWriter> MakeMachOWriter(const ObjectOptions& options) {
  return std::unique_ptr<ObjectWriter>(new MachOWriter(options));
}

}  // namespace quillbyte
