// The 64-bit Mach-O object for macOS on x86-64 and ARM64: one unnamed segment
// holding one section of data, the platform it was built for, and a symbol
// table. Symbols and names come before the data, so the head has one length
// for every data size and the tail is at most the terminator.
#include "object_writers.h"

namespace quillbyte {

namespace {

constexpr uint32_t MH_MAGIC_64 = 0xFEEDFACF;
constexpr uint32_t CPU_TYPE_X86_64 = 0x01000007;
constexpr uint32_t CPU_TYPE_ARM64 = 0x0100000C;
constexpr uint32_t CPU_SUBTYPE_X86_64_ALL = 3;
constexpr uint32_t CPU_SUBTYPE_ARM64_ALL = 0;
constexpr uint32_t MH_OBJECT = 0x1;
constexpr uint32_t MH_SUBSECTIONS_VIA_SYMBOLS = 0x2000;
constexpr uint32_t LC_SYMTAB = 0x2;
constexpr uint32_t LC_SEGMENT_64 = 0x19;
constexpr uint32_t LC_BUILD_VERSION = 0x32;
constexpr uint32_t PLATFORM_MACOS = 1;
constexpr uint32_t VM_PROT_ALL = 0x7;  // read, write, execute
constexpr uint32_t S_REGULAR = 0x0;
constexpr uint8_t N_EXT = 0x01;
constexpr uint8_t N_PEXT = 0x10;  // private extern: linked, never exported
constexpr uint8_t N_SECT = 0x0E;

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kSegmentCommandSize = 72;
constexpr uint32_t kSectionSize = 80;
constexpr uint32_t kBuildVersionSize = 24;
constexpr uint32_t kSymtabCommandSize = 24;
constexpr uint32_t kCommandCount = 3;
constexpr uint32_t kCommandsSize =
    kSegmentCommandSize + kSectionSize + kBuildVersionSize + kSymtabCommandSize;
constexpr uint32_t kNlistSize = 16;
constexpr uint32_t kNameFieldSize = 16;
constexpr uint32_t kHeadPadding = 16;  // the data starts on a 16-byte file offset

// Versions as X.Y.Z in nibbles xxxx.yy.zz: the first macOS each machine ran.
constexpr uint32_t kMacOs10_13 = 0x000A0D00;
constexpr uint32_t kMacOs11_0 = 0x000B0000;

struct MachOSymbol {
  uint32_t NameOffset;
  bool AtEnd;  // value: the byte count (the end symbol), else 0
};

struct MachOLayout {
  uint32_t CpuType, CpuSubtype, MinimumOs;
  const char* SegmentName;
  const char* SectionName;
  uint32_t AlignLog2;
  uint32_t Terminator;
  uint8_t SymbolType;  // n_type of the data's symbols
  MachOSymbol Symbols[2];
  uint32_t SymbolCount;
  std::string Strings;
  uint32_t SymbolsOffset, StringsOffset, DataOffset;
};

class MachOWriter : public ObjectWriter {
 public:
  MachOWriter(const ObjectOptions& options, Machine machine) {
    MachOLayout& l = layout_;
    const bool arm = machine == Machine::AArch64;
    l.CpuType = arm ? CPU_TYPE_ARM64 : CPU_TYPE_X86_64;
    l.CpuSubtype = arm ? CPU_SUBTYPE_ARM64_ALL : CPU_SUBTYPE_X86_64_ALL;
    l.MinimumOs = arm ? kMacOs11_0 : kMacOs10_13;
    l.SegmentName = options.ReadOnly ? "__TEXT" : "__DATA";
    l.SectionName = options.ReadOnly ? "__const" : "__data";
    l.AlignLog2 = Log2(options.Alignment);
    l.Terminator = options.ZeroTerminate ? 1 : 0;
    l.SymbolType = N_SECT | N_EXT | (options.Hidden ? N_PEXT : 0);
    // Index 0 of the string table stands for "no name".
    l.Strings = std::string(1, '\0');
    const std::string symbol = SymbolNameFor(*options.Target, options.LabelName);
    l.SymbolCount = 0;
    l.Symbols[l.SymbolCount++] = {AddName(symbol), false};
    if (options.EndSymbol) l.Symbols[l.SymbolCount++] = {AddName(symbol + "_end"), true};
    l.Strings.resize((l.Strings.size() + 7) / 8 * 8, '\0');
    l.SymbolsOffset = kHeaderSize + kCommandsSize;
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
    Put32(head, kCommandsSize);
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
    PutName(head, l.SectionName, kNameFieldSize);
    PutName(head, l.SegmentName, kNameFieldSize);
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
    // LC_BUILD_VERSION
    Put32(head, LC_BUILD_VERSION);
    Put32(head, kBuildVersionSize);
    Put32(head, PLATFORM_MACOS);
    Put32(head, l.MinimumOs);
    Put32(head, 0);  // sdk
    Put32(head, 0);  // ntools
    // LC_SYMTAB
    Put32(head, LC_SYMTAB);
    Put32(head, kSymtabCommandSize);
    Put32(head, l.SymbolsOffset);
    Put32(head, l.SymbolCount);
    Put32(head, l.StringsOffset);
    Put32(head, static_cast<uint32_t>(l.Strings.size()));
    // nlist_64 entries: external symbols defined in section 1.
    for (uint32_t i = 0; i < l.SymbolCount; ++i) {
      Put32(head, l.Symbols[i].NameOffset);
      Put8(head, l.SymbolType);
      Put8(head, 1);   // n_sect
      Put16(head, 0);  // n_desc
      Put64(head, l.Symbols[i].AtEnd ? dataSize : 0);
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

std::unique_ptr<ObjectWriter> MakeMachOWriter(const ObjectOptions& options, Machine machine) {
  return std::unique_ptr<ObjectWriter>(new MachOWriter(options, machine));
}

}  // namespace quillbyte
