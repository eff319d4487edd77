// The ELF relocatable object for Linux on x86-64, i386, AArch64, ARM and
// RISC-V: one data section, an empty .note.GNU-stack, a symbol table and its
// string tables. Everything but the data sits in front of it, so the head has
// one length for every data size and the tail is at most the terminator.
#include "object_writers.h"

namespace quillbyte {

namespace {

constexpr uint8_t ELFCLASS32 = 1;
constexpr uint8_t ELFCLASS64 = 2;
constexpr uint8_t ELFDATA2LSB = 1;
constexpr uint8_t EV_CURRENT = 1;
constexpr uint8_t ELFOSABI_NONE = 0;
constexpr uint16_t ET_REL = 1;
constexpr uint16_t EM_386 = 3;
constexpr uint16_t EM_ARM = 40;
constexpr uint16_t EM_X86_64 = 62;
constexpr uint16_t EM_AARCH64 = 183;
constexpr uint16_t EM_RISCV = 243;
constexpr uint32_t EF_ARM_EABI_VER5 = 0x05000000;
constexpr uint32_t EF_ARM_ABI_FLOAT_HARD = 0x00000400;
constexpr uint32_t EF_RISCV_FLOAT_ABI_DOUBLE = 0x0004;
constexpr uint32_t SHT_NULL = 0;
constexpr uint32_t SHT_PROGBITS = 1;
constexpr uint32_t SHT_SYMTAB = 2;
constexpr uint32_t SHT_STRTAB = 3;
constexpr uint32_t SHF_WRITE = 0x1;
constexpr uint32_t SHF_ALLOC = 0x2;
constexpr uint8_t STB_GLOBAL = 1;
constexpr uint8_t STT_OBJECT = 1;
constexpr uint8_t STV_DEFAULT = 0;
constexpr uint8_t STV_HIDDEN = 2;

constexpr uint32_t EI_NIDENT = 16;
constexpr uint32_t kHeadPadding = 16;  // the data starts on a 16-byte file offset

// The sections, in the order of their headers.
enum Section : uint16_t { kNull, kData, kNoteStack, kSymtab, kStrtab, kShstrtab, kSectionCount };

struct MachineFields {
  uint16_t Machine;
  uint8_t Class;
  uint32_t Flags;
};

MachineFields FieldsOf(Machine machine) {
  switch (machine) {
    case Machine::I386:
      return {EM_386, ELFCLASS32, 0};
    case Machine::Arm:
      // The hard-float EABI of arm-linux-gnueabihf; the object holds no code,
      // so it fits soft-float programs' data as well.
      return {EM_ARM, ELFCLASS32, EF_ARM_EABI_VER5 | EF_ARM_ABI_FLOAT_HARD};
    case Machine::AArch64:
      return {EM_AARCH64, ELFCLASS64, 0};
    case Machine::RiscV64:
      // The lp64d ABI of riscv64-linux-gnu: linkers refuse to mix float ABIs.
      return {EM_RISCV, ELFCLASS64, EF_RISCV_FLOAT_ABI_DOUBLE};
    case Machine::X86_64:
      break;
  }
  return {EM_X86_64, ELFCLASS64, 0};
}

struct ElfSymbol {
  uint32_t NameOffset;
  bool AtEnd;  // value: the byte count (the end symbol), else 0
};

// Offsets and sizes of everything in front of the data.
struct ElfLayout {
  MachineFields Fields;
  bool Is64;
  uint32_t HeaderSize, SectionHeaderSize, SymbolSize;
  uint32_t SectionHeadersOffset, SymtabOffset, StrtabOffset, ShstrtabOffset, DataOffset;
  std::string Strtab, Shstrtab;
  uint32_t DataNameOffset, NoteNameOffset, SymtabNameOffset, StrtabNameOffset, ShstrtabNameOffset;
  ElfSymbol Symbols[2];
  uint32_t SymbolCount;  // not counting the null symbol
  uint32_t DataFlags;
  uint32_t Alignment;
  uint32_t Terminator;
  uint8_t Visibility;  // st_other of the data's symbols
};

uint32_t AddName(std::string& table, const std::string& name) {
  const uint32_t offset = static_cast<uint32_t>(table.size());
  table += name;
  table += '\0';
  return offset;
}

class ElfWriter : public ObjectWriter {
 public:
  ElfWriter(const ObjectOptions& options, Machine machine) {
    ElfLayout& l = layout_;
    l.Fields = FieldsOf(machine);
    l.Is64 = l.Fields.Class == ELFCLASS64;
    l.HeaderSize = l.Is64 ? 64 : 52;
    l.SectionHeaderSize = l.Is64 ? 64 : 40;
    l.SymbolSize = l.Is64 ? 24 : 16;
    l.Alignment = options.Alignment;
    l.Terminator = options.ZeroTerminate ? 1 : 0;
    l.Visibility = options.Hidden ? STV_HIDDEN : STV_DEFAULT;
    l.DataFlags = SHF_ALLOC | (options.ReadOnly ? 0 : SHF_WRITE);

    l.Shstrtab = std::string(1, '\0');
    l.DataNameOffset = AddName(l.Shstrtab, options.ReadOnly ? ".rodata" : ".data");
    l.NoteNameOffset = AddName(l.Shstrtab, ".note.GNU-stack");
    l.SymtabNameOffset = AddName(l.Shstrtab, ".symtab");
    l.StrtabNameOffset = AddName(l.Shstrtab, ".strtab");
    l.ShstrtabNameOffset = AddName(l.Shstrtab, ".shstrtab");

    const std::string symbol = SymbolNameFor(*options.Target, options.LabelName);
    l.Strtab = std::string(1, '\0');
    l.SymbolCount = 0;
    l.Symbols[l.SymbolCount++] = {AddName(l.Strtab, symbol), false};
    if (options.EndSymbol) l.Symbols[l.SymbolCount++] = {AddName(l.Strtab, symbol + "_end"), true};

    l.SectionHeadersOffset = l.HeaderSize;
    l.SymtabOffset = l.SectionHeadersOffset + kSectionCount * l.SectionHeaderSize;
    l.StrtabOffset = l.SymtabOffset + (1 + l.SymbolCount) * l.SymbolSize;
    l.ShstrtabOffset = l.StrtabOffset + static_cast<uint32_t>(l.Strtab.size());
    const uint32_t end = l.ShstrtabOffset + static_cast<uint32_t>(l.Shstrtab.size());
    l.DataOffset = (end + kHeadPadding - 1) / kHeadPadding * kHeadPadding;
  }

  std::string Head(uint32_t dataSize) const override {
    const ElfLayout& l = layout_;
    std::string head;
    head.reserve(l.DataOffset);
    // ELF header.
    head +=
        "\x7F"
        "ELF";
    Put8(head, l.Fields.Class);
    Put8(head, ELFDATA2LSB);
    Put8(head, EV_CURRENT);
    Put8(head, ELFOSABI_NONE);
    head.resize(EI_NIDENT, '\0');
    Put16(head, ET_REL);
    Put16(head, l.Fields.Machine);
    Put32(head, EV_CURRENT);
    PutWord(head, 0);  // e_entry
    PutWord(head, 0);  // e_phoff
    PutWord(head, l.SectionHeadersOffset);
    Put32(head, l.Fields.Flags);
    Put16(head, l.HeaderSize);
    Put16(head, 0);  // e_phentsize
    Put16(head, 0);  // e_phnum
    Put16(head, l.SectionHeaderSize);
    Put16(head, kSectionCount);
    Put16(head, kShstrtab);
    // Section headers.
    PutSection(head, 0, SHT_NULL, 0, 0, 0, 0, 0, 0, 0);
    PutSection(head, l.DataNameOffset, SHT_PROGBITS, l.DataFlags, l.DataOffset,
               uint64_t{dataSize} + l.Terminator, 0, 0, l.Alignment, 0);
    PutSection(head, l.NoteNameOffset, SHT_PROGBITS, 0, l.SymtabOffset, 0, 0, 0, 1, 0);
    // sh_info: the index of the first global symbol, after the null symbol.
    PutSection(head, l.SymtabNameOffset, SHT_SYMTAB, 0, l.SymtabOffset,
               (1 + l.SymbolCount) * l.SymbolSize, kStrtab, 1, l.Is64 ? 8 : 4, l.SymbolSize);
    PutSection(head, l.StrtabNameOffset, SHT_STRTAB, 0, l.StrtabOffset, l.Strtab.size(), 0, 0, 1,
               0);
    PutSection(head, l.ShstrtabNameOffset, SHT_STRTAB, 0, l.ShstrtabOffset, l.Shstrtab.size(), 0, 0,
               1, 0);
    // Symbol table: the null symbol, then the data's symbols.
    PutSymbol(head, 0, 0, STV_DEFAULT, 0, 0, 0);
    for (uint32_t i = 0; i < l.SymbolCount; ++i) {
      const ElfSymbol& symbol = l.Symbols[i];
      PutSymbol(head, symbol.NameOffset, static_cast<uint8_t>((STB_GLOBAL << 4) | STT_OBJECT),
                l.Visibility, kData, symbol.AtEnd ? dataSize : 0, symbol.AtEnd ? 0 : dataSize);
    }
    head += l.Strtab;
    head += l.Shstrtab;
    head.resize(l.DataOffset, '\0');
    return head;
  }

  std::string Tail(uint32_t) const override { return TerminatorTail(layout_.Terminator); }

  uint32_t MaxDataSize() const override {
    return MaxDataAfterHead(layout_.DataOffset, layout_.Terminator);
  }

 private:
  // An address, offset or size: 8 bytes in ELF64, 4 in ELF32.
  void PutWord(std::string& out, uint64_t value) const {
    if (layout_.Is64) {
      Put64(out, value);
    } else {
      Put32(out, static_cast<uint32_t>(value));
    }
  }

  void PutSection(std::string& out, uint32_t name, uint32_t type, uint32_t flags, uint64_t offset,
                  uint64_t size, uint32_t link, uint32_t info, uint32_t align,
                  uint32_t entrySize) const {
    Put32(out, name);
    Put32(out, type);
    PutWord(out, flags);
    PutWord(out, 0);  // sh_addr
    PutWord(out, offset);
    PutWord(out, size);
    Put32(out, link);
    Put32(out, info);
    PutWord(out, align);
    PutWord(out, entrySize);
  }

  void PutSymbol(std::string& out, uint32_t name, uint8_t info, uint8_t visibility,
                 uint16_t section, uint64_t value, uint64_t size) const {
    Put32(out, name);
    if (layout_.Is64) {
      Put8(out, info);
      Put8(out, visibility);
      Put16(out, section);
      Put64(out, value);
      Put64(out, size);
    } else {
      Put32(out, static_cast<uint32_t>(value));
      Put32(out, static_cast<uint32_t>(size));
      Put8(out, info);
      Put8(out, visibility);
      Put16(out, section);
    }
  }

  ElfLayout layout_;
};

}  // namespace

std::unique_ptr<ObjectWriter> MakeElfWriter(const ObjectOptions& options, Machine machine) {
  return std::unique_ptr<ObjectWriter>(new ElfWriter(options, machine));
}

}  // namespace quillbyte
