// The 64-bit Mach-O object for macOS on x86-64 and ARM64: one unnamed segment
// holding one section of data, the platform it was built for, a symbol table
// and the dynamic linker's view of it. Symbols and names come before the
// data, so the head has one length for every data size and the tail is at
// most the terminator.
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
constexpr uint8_t N_ABS = 0x02;
constexpr uint8_t N_SECT = 0x0E;
constexpr uint8_t NO_SECT = 0;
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
constexpr uint32_t kNlistSize = 16;
constexpr uint32_t kNameFieldSize = 16;
constexpr uint32_t kHeadPadding = 16;  // the data starts on a 16-byte file offset

struct MachOSymbol {
  uint32_t NameOffset;
  uint8_t Type;     // n_type
  uint8_t Section;  // n_sect
  uint16_t Desc;    // n_desc
  bool AtEnd;       // value: the byte count (the end and the size), else 0
};

struct MachOLayout {
  uint32_t CpuType, CpuSubtype, MinimumOs;
  uint32_t CommandsSize;  // with the version command that says MinimumOs
  std::string SegmentName;
  std::string SectionName;
  uint32_t AlignLog2;
  uint32_t Terminator;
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
    l.CommandsSize = kSegmentCommandSize + kSectionSize +
                     (l.MinimumOs < kBuildVersionSince ? kVersionMinSize : kBuildVersionSize) +
                     kSymtabCommandSize + kDysymtabCommandSize;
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
    l.Symbols[l.SymbolCount++] = {AddName(symbol), static_cast<uint8_t>(N_SECT | external), 1, 0,
                                  false};
    if (options.EndSymbol) {
      l.Symbols[l.SymbolCount++] = {AddName(symbol + "_end"),
                                    static_cast<uint8_t>(N_SECT | external), 1, N_ALT_ENTRY, true};
    }
    if (DefinesSizeSymbol(options)) {
      l.Symbols[l.SymbolCount++] = {AddName(symbol + "_size"),
                                    static_cast<uint8_t>(N_ABS | external), NO_SECT, 0, true};
    }
    l.Strings.resize((l.Strings.size() + 7) / 8 * 8, '\0');
    l.SymbolsOffset = kHeaderSize + l.CommandsSize;
    l.StringsOffset = l.SymbolsOffset + l.SymbolCount * kNlistSize;
    const uint32_t end = l.StringsOffset + static_cast<uint32_t>(l.Strings.size());
    l.DataOffset = (end + kHeadPadding - 1) / kHeadPadding * kHeadPadding;
  }

  std::string Head(uint32_t dataSize) const override {
    const MachOLayout& l = layout_;
    const uint64_t sectionSize = uint64_t{dataSize} + l.Terminator;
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
    Put32(head, kSegmentCommandSize + kSectionSize);
    PutName(head, "", kNameFieldSize);
    Put64(head, 0);             // vmaddr
    Put64(head, sectionSize);   // vmsize
    Put64(head, l.DataOffset);  // fileoff
    Put64(head, sectionSize);   // filesize
    Put32(head, VM_PROT_ALL);   // maxprot
    Put32(head, VM_PROT_ALL);   // initprot
    Put32(head, 1);             // nsects
    Put32(head, 0);             // flags
    // section_64
    PutName(head, l.SectionName.c_str(), kNameFieldSize);
    PutName(head, l.SegmentName.c_str(), kNameFieldSize);
    Put64(head, 0);  // addr
    Put64(head, sectionSize);
    Put32(head, l.DataOffset);
    Put32(head, l.AlignLog2);
    Put32(head, 0);  // reloff
    Put32(head, 0);  // nreloc
    Put32(head, S_REGULAR);
    Put32(head, 0);  // reserved1
    Put32(head, 0);  // reserved2
    Put32(head, 0);  // reserved3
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
      Put64(head, symbol.AtEnd ? dataSize : 0);
    }
    head += l.Strings;
    head.resize(l.DataOffset, '\0');
    return head;
  }

  std::string Tail(uint32_t) const override { return TerminatorTail(layout_.Terminator); }

  uint32_t MaxDataSize() const override {
    return MaxDataAfterHead(layout_.DataOffset, layout_.Terminator);
  }

 private:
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
