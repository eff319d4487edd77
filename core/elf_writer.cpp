// The ELF relocatable object for Linux and bare-metal machines, 32 or 64 bits,
// either byte order: one data section, where asked the byte count in a
// read-only section of its own, an empty .note.GNU-stack, where the machine
// has them the security features of a program (.note.gnu.property) and the
// float ABI (ARM build attributes, an empty RISC-V .text), a symbol
// table and its string tables. Everything but the data sits in front
// of it, so the head has one length for every data size and the tail is at
// most the terminator.
#include <vector>

#include "object_writers.h"

namespace quillbyte {

namespace {

constexpr uint8_t ELFCLASS32 = 1;
constexpr uint8_t ELFCLASS64 = 2;
constexpr uint8_t ELFDATA2LSB = 1;
constexpr uint8_t ELFDATA2MSB = 2;
constexpr uint8_t EV_CURRENT = 1;
constexpr uint8_t ELFOSABI_NONE = 0;
constexpr uint16_t ET_REL = 1;
constexpr uint32_t SHT_NULL = 0;
constexpr uint32_t SHT_PROGBITS = 1;
constexpr uint32_t SHT_SYMTAB = 2;
constexpr uint32_t SHT_STRTAB = 3;
constexpr uint32_t SHT_NOTE = 7;
constexpr uint32_t SHT_ARM_ATTRIBUTES = 0x70000003;
constexpr uint32_t SHF_WRITE = 0x1;
constexpr uint32_t SHF_ALLOC = 0x2;
constexpr uint32_t SHF_EXECINSTR = 0x4;
constexpr uint8_t STB_GLOBAL = 1;
constexpr uint8_t STT_NOTYPE = 0;
constexpr uint8_t STT_OBJECT = 1;
constexpr uint8_t STV_DEFAULT = 0;
constexpr uint8_t STV_HIDDEN = 2;
// The program property note.
constexpr uint32_t NT_GNU_PROPERTY_TYPE_0 = 5;
constexpr uint32_t GNU_PROPERTY_AARCH64_FEATURE_1_AND = 0xC0000000;
constexpr uint32_t GNU_PROPERTY_AARCH64_FEATURE_1_BTI = 0x1;
constexpr uint32_t GNU_PROPERTY_AARCH64_FEATURE_1_PAC = 0x2;
constexpr uint32_t GNU_PROPERTY_X86_FEATURE_1_AND = 0xC0000002;
constexpr uint32_t GNU_PROPERTY_X86_FEATURE_1_IBT = 0x1;
constexpr uint32_t GNU_PROPERTY_X86_FEATURE_1_SHSTK = 0x2;

// ARM build attributes: the "aeabi" vendor's attributes of the whole file.
constexpr uint8_t kAttributesVersion = 'A';
constexpr uint8_t Tag_File = 1;
constexpr uint8_t Tag_CPU_arch = 6;
constexpr uint8_t Tag_ABI_FP_number_model = 23;
constexpr uint8_t Tag_ABI_align_preserved = 25;
constexpr uint8_t Tag_ABI_VFP_args = 28;
constexpr uint8_t Tag_also_compatible_with = 65;
constexpr uint8_t kCpuArchV4T = 2;
constexpr uint8_t kCpuArchV6M = 11;
constexpr uint8_t kFpNumberModelFinite = 1;
constexpr uint8_t kAlignPreserved8 = 1;
constexpr uint8_t kVfpArgsBase = 0;
constexpr uint8_t kVfpArgsVfp = 1;

constexpr uint32_t EI_NIDENT = 16;
constexpr uint32_t kHeadPadding = 16;  // the data starts on a 16-byte file offset
constexpr uint16_t kDataSection = 1;   // the data's section header comes first
constexpr uint16_t kSizeSection = 2;   // then the byte count's, when there is one

// Fields in the target's byte order.
class Emitter {
 public:
  Emitter(std::string& out, bool bigEndian, bool is64) : out_(out), big_(bigEndian), is64_(is64) {}
  void U8(uint32_t value) { out_.push_back(static_cast<char>(value & 0xFF)); }
  void U16(uint32_t value) { Bytes(value, 2); }
  void U32(uint32_t value) { Bytes(value, 4); }
  void U64(uint64_t value) { Bytes(value, 8); }
  // An address, offset or size: 8 bytes in ELF64, 4 in ELF32.
  void Word(uint64_t value) { Bytes(value, is64_ ? 8 : 4); }

 private:
  void Bytes(uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
      const int shift = 8 * (big_ ? count - 1 - i : i);
      out_.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
  }
  std::string& out_;
  bool big_, is64_;
};

struct SectionHeader {
  uint32_t Name;
  uint32_t Type;
  uint64_t Flags;
  uint64_t Offset;
  uint64_t Size;  // of the data section: without the data
  uint32_t Link, Info;
  uint64_t Align, EntrySize;
};

// Where a symbol's value comes from.
enum class Value { Zero, DataSize };

struct ElfSymbol {
  uint32_t Name;
  uint8_t Type;
  uint16_t Section;
  Value At;
  bool SizedAsData;  // st_size is the byte count
  uint32_t Size;     // st_size otherwise
};

uint32_t AddName(std::string& table, const std::string& name) {
  const uint32_t offset = static_cast<uint32_t>(table.size());
  table += name;
  table += '\0';
  return offset;
}

// The .note.gnu.property of a data-only module: the features every program
// keeps only when each of its objects declares them.
std::string PropertyNote(const TargetInfo& target) {
  uint32_t type = 0, features = 0;
  switch (target.Property) {
    case GnuProperty::None:
      return std::string();
    case GnuProperty::X86Features:
      type = GNU_PROPERTY_X86_FEATURE_1_AND;
      features = GNU_PROPERTY_X86_FEATURE_1_IBT | GNU_PROPERTY_X86_FEATURE_1_SHSTK;
      break;
    case GnuProperty::AArch64Features:
      type = GNU_PROPERTY_AARCH64_FEATURE_1_AND;
      features = GNU_PROPERTY_AARCH64_FEATURE_1_BTI | GNU_PROPERTY_AARCH64_FEATURE_1_PAC;
      break;
  }
  const bool is64 = target.Bits == 64;
  // One property, padded to the size of an address.
  const uint32_t propertySize = is64 ? 16 : 12;
  std::string note;
  Emitter e(note, target.BigEndian, is64);
  e.U32(4);  // n_namesz: "GNU" and its terminator
  e.U32(propertySize);
  e.U32(NT_GNU_PROPERTY_TYPE_0);
  note.append("GNU", 4);
  e.U32(type);
  e.U32(4);  // pr_datasz
  e.U32(features);
  note.resize(16 + propertySize, '\0');
  return note;
}

// The build attributes of a data-only ARM module: its float ABI (VFP
// registers or the base standard for arguments), which GNU ld and ld.lld
// compare between objects. GNU ld compares them only where both objects say
// they use floating point, so the module says so in the weakest way (finite
// numbers; linked programs keep the numbers their code asks for). An
// architecture has to be named: ARMv4T, also compatible with ARMv6-M, is the
// one GNU ld merges with every other without changing the program's own; the
// module keeps the stack as aligned as it finds it, calling nothing.
std::string ArmAttributes(const TargetInfo& target, FloatAbi abi) {
  const std::string attributes{
      static_cast<char>(Tag_CPU_arch),
      static_cast<char>(kCpuArchV4T),
      static_cast<char>(Tag_ABI_FP_number_model),
      static_cast<char>(kFpNumberModelFinite),
      static_cast<char>(Tag_ABI_align_preserved),
      static_cast<char>(kAlignPreserved8),
      static_cast<char>(Tag_ABI_VFP_args),
      static_cast<char>(abi == FloatAbi::Hard ? kVfpArgsVfp : kVfpArgsBase),
      static_cast<char>(Tag_also_compatible_with),
      static_cast<char>(Tag_CPU_arch),
      static_cast<char>(kCpuArchV6M),
      '\0'};
  const std::string vendor("aeabi", 6);
  std::string section(1, static_cast<char>(kAttributesVersion));
  Emitter e(section, target.BigEndian, false);
  const uint32_t fileSize = 1 + 4 + static_cast<uint32_t>(attributes.size());
  e.U32(4 + static_cast<uint32_t>(vendor.size()) + fileSize);
  section += vendor;
  e.U8(Tag_File);
  e.U32(fileSize);
  section += attributes;
  return section;
}

class ElfWriter : public ObjectWriter {
 public:
  explicit ElfWriter(const ObjectOptions& options) : target_(*options.Target) {
    is64_ = target_.Bits == 64;
    headerSize_ = is64_ ? 64 : 52;
    sectionHeaderSize_ = is64_ ? 64 : 40;
    symbolSize_ = is64_ ? 24 : 16;
    flags_ = ElfFlagsFor(options);
    terminator_ = options.ZeroTerminate ? 1 : 0;
    visibility_ = options.Hidden ? STV_HIDDEN : STV_DEFAULT;
    note_ = PropertyNote(target_);

    const std::string symbol = SymbolNameFor(target_, options.LabelName);
    strtab_ = std::string(1, '\0');
    const uint32_t wordSize = is64_ ? 8 : 4;
    symbols_.push_back({AddName(strtab_, symbol), STT_OBJECT, kDataSection, Value::Zero, true, 0});
    if (options.EndSymbol) {
      symbols_.push_back(
          {AddName(strtab_, symbol + "_end"), STT_OBJECT, kDataSection, Value::DataSize, false, 0});
    }
    // The byte count is an object holding it, not an absolute symbol: code
    // built for a position-independent program reaches an absolute symbol as
    // an address and adds the load address to it.
    sizeObject_ = DefinesSizeSymbol(options);
    if (sizeObject_) {
      symbols_.push_back({AddName(strtab_, symbol + "_size"), STT_OBJECT, kSizeSection, Value::Zero,
                          false, wordSize});
    }

    // Section headers and their contents, in file order after the headers:
    // the count, the note, the symbol table, the string tables; then the data.
    std::string& names = shstrtab_;
    names = std::string(1, '\0');
    const std::string dataName = !options.SectionName.empty() ? options.SectionName
                                 : options.ReadOnly           ? ".rodata"
                                                              : ".data";
    const uint32_t dataFlags = SHF_ALLOC | (options.ReadOnly ? 0 : SHF_WRITE);
    sections_.push_back({0, SHT_NULL, 0, 0, 0, 0, 0, 0, 0});
    sections_.push_back({AddName(names, dataName), SHT_PROGBITS, dataFlags, 0, terminator_, 0, 0,
                         options.Alignment, 0});
    if (sizeObject_) {
      sections_.push_back(
          {AddName(names, ".rodata"), SHT_PROGBITS, SHF_ALLOC, 0, wordSize, 0, 0, wordSize, 0});
    }
    const size_t stackNote = sections_.size();
    sections_.push_back({AddName(names, ".note.GNU-stack"), SHT_PROGBITS, 0, 0, 0, 0, 0, 1, 0});
    size_t propertyNote = 0;
    if (!note_.empty()) {
      propertyNote = sections_.size();
      sections_.push_back({AddName(names, ".note.gnu.property"), SHT_NOTE, SHF_ALLOC, 0,
                           note_.size(), 0, 0, wordSize, 0});
    }
    // The float ABI where linkers look for it besides the header flags.
    size_t attributes = 0, code = 0;
    const FloatAbi floatAbi = options.Float.value_or(target_.Flags.DefaultFloat);
    switch (target_.Flags.Mark) {
      case FloatMark::None:
        break;
      case FloatMark::ArmAttributes:
        attributes_ = ArmAttributes(target_, floatAbi);
        attributes = sections_.size();
        sections_.push_back({AddName(names, ".ARM.attributes"), SHT_ARM_ATTRIBUTES, 0, 0,
                             attributes_.size(), 0, 0, 1, 0});
        break;
      case FloatMark::CodeSection:
        // Empty, as in every compiled object.
        code = sections_.size();
        sections_.push_back(
            {AddName(names, ".text"), SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, 0, 0, 0, 0, 4, 0});
        break;
    }
    const size_t symtab = sections_.size();
    // sh_link: the string table, next; sh_info: the first global symbol,
    // after the null symbol.
    sections_.push_back({AddName(names, ".symtab"), SHT_SYMTAB, 0, 0,
                         (1 + symbols_.size()) * symbolSize_, static_cast<uint32_t>(symtab + 1), 1,
                         wordSize, symbolSize_});
    const size_t strtab = sections_.size();
    sections_.push_back({AddName(names, ".strtab"), SHT_STRTAB, 0, 0, strtab_.size(), 0, 0, 1, 0});
    const size_t shstrtab = sections_.size();
    sections_.push_back({AddName(names, ".shstrtab"), SHT_STRTAB, 0, 0, 0, 0, 0, 1, 0});
    sections_[shstrtab].Size = names.size();
    shstrtabIndex_ = static_cast<uint16_t>(shstrtab);

    uint64_t at = headerSize_ + sections_.size() * sectionHeaderSize_;
    if (sizeObject_) {
      at = (at + wordSize - 1) / wordSize * wordSize;
      sections_[kSizeSection].Offset = at;
      at += wordSize;
    }
    if (propertyNote != 0) {
      sections_[propertyNote].Offset = at;
      at += note_.size();
    }
    sections_[symtab].Offset = at;
    at += sections_[symtab].Size;
    sections_[stackNote].Offset = at;
    if (code != 0) sections_[code].Offset = at;
    sections_[strtab].Offset = at;
    at += strtab_.size();
    sections_[shstrtab].Offset = at;
    at += names.size();
    if (attributes != 0) {
      sections_[attributes].Offset = at;
      at += attributes_.size();
    }
    dataOffset_ = static_cast<uint32_t>((at + kHeadPadding - 1) / kHeadPadding * kHeadPadding);
    sections_[kDataSection].Offset = dataOffset_;
  }

  std::string Head(uint32_t dataSize) const override {
    std::string head;
    head.reserve(dataOffset_);
    Emitter e(head, target_.BigEndian, is64_);
    // ELF header.
    head +=
        "\x7F"
        "ELF";
    e.U8(is64_ ? ELFCLASS64 : ELFCLASS32);
    e.U8(target_.BigEndian ? ELFDATA2MSB : ELFDATA2LSB);
    e.U8(EV_CURRENT);
    e.U8(ELFOSABI_NONE);
    head.resize(EI_NIDENT, '\0');
    e.U16(ET_REL);
    e.U16(target_.MachineCode);
    e.U32(EV_CURRENT);
    e.Word(0);  // e_entry
    e.Word(0);  // e_phoff
    e.Word(headerSize_);
    e.U32(flags_);
    e.U16(headerSize_);
    e.U16(0);  // e_phentsize
    e.U16(0);  // e_phnum
    e.U16(sectionHeaderSize_);
    e.U16(static_cast<uint32_t>(sections_.size()));
    e.U16(shstrtabIndex_);
    for (size_t i = 0; i < sections_.size(); ++i) {
      const SectionHeader& s = sections_[i];
      e.U32(s.Name);
      e.U32(s.Type);
      e.Word(s.Flags);
      e.Word(0);  // sh_addr
      e.Word(s.Offset);
      e.Word(i == kDataSection ? s.Size + dataSize : s.Size);
      e.U32(s.Link);
      e.U32(s.Info);
      e.Word(s.Align);
      e.Word(s.EntrySize);
    }
    if (sizeObject_) {
      head.resize(sections_[kSizeSection].Offset, '\0');
      e.Word(dataSize);
    }
    head += note_;
    // Symbol table: the null symbol, then the data's symbols.
    PutSymbol(e, ElfSymbol{0, STT_NOTYPE, 0, Value::Zero, false, 0}, 0, STV_DEFAULT, dataSize);
    for (const ElfSymbol& symbol : symbols_) {
      PutSymbol(e, symbol, static_cast<uint8_t>((STB_GLOBAL << 4) | symbol.Type), visibility_,
                dataSize);
    }
    head += strtab_;
    head += shstrtab_;
    head += attributes_;
    head.resize(dataOffset_, '\0');
    return head;
  }

  std::string Tail(uint32_t) const override { return TerminatorTail(terminator_); }

  uint32_t MaxDataSize() const override { return MaxDataAfterHead(dataOffset_, terminator_); }

 private:
  void PutSymbol(Emitter& e, const ElfSymbol& symbol, uint8_t info, uint8_t visibility,
                 uint32_t dataSize) const {
    const uint64_t value = symbol.At == Value::DataSize ? dataSize : 0;
    const uint64_t size = symbol.SizedAsData ? dataSize : symbol.Size;
    e.U32(symbol.Name);
    if (is64_) {
      e.U8(info);
      e.U8(visibility);
      e.U16(symbol.Section);
      e.U64(value);
      e.U64(size);
    } else {
      e.U32(static_cast<uint32_t>(value));
      e.U32(static_cast<uint32_t>(size));
      e.U8(info);
      e.U8(visibility);
      e.U16(symbol.Section);
    }
  }

  const TargetInfo& target_;
  bool is64_;
  uint32_t headerSize_, sectionHeaderSize_, symbolSize_;
  uint32_t flags_;
  uint32_t terminator_;
  uint8_t visibility_;
  bool sizeObject_;  // LABEL_size: the byte count in a section of its own
  std::string note_;
  std::string attributes_;  // ARM build attributes; empty elsewhere
  std::vector<ElfSymbol> symbols_;
  std::string strtab_, shstrtab_;
  std::vector<SectionHeader> sections_;
  uint16_t shstrtabIndex_;
  uint32_t dataOffset_;
};

}  // namespace

std::unique_ptr<ObjectWriter> MakeElfWriter(const ObjectOptions& options) {
  return std::unique_ptr<ObjectWriter>(new ElfWriter(options));
}

}  // namespace quillbyte
