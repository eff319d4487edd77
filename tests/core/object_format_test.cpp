// Every target's writer, read back by a reader of its format: machine, data
// section, alignment, symbols; the head's length; the largest data; the target
// table and the texts beside a module.
#include "object_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "assembly.h"
#include "format_readers.h"
#include "source_texts.h"

using namespace quillbyte;

namespace {

struct Built {
  std::string module;
  size_t headSize;
  uint32_t maxDataSize;
};

Built Build(const ObjectOptions& options, const std::string& data) {
  std::string why;
  const auto writer = MakeObjectWriter(options, why);
  if (!writer) {
    ADD_FAILURE() << why;
    return Built{};
  }
  const uint32_t size = static_cast<uint32_t>(data.size());
  const std::string head = writer->Head(size);
  return Built{head + data + writer->Tail(size), head.size(), writer->MaxDataSize()};
}

ObjectView Read(ObjectFormat format, const std::string& module) {
  switch (format) {
    case ObjectFormat::Coff:
      return ReadCoffObject(module);
    case ObjectFormat::Elf:
      return ReadElfObject(module);
    case ObjectFormat::MachO:
      return ReadMachOObject(module);
    case ObjectFormat::Wasm:
      return ReadWasmObject(module);
  }
  return ObjectView{};
}

const ObjectSymbol* Find(const ObjectView& view, const std::string& name) {
  for (const ObjectSymbol& symbol : view.symbols) {
    if (symbol.name == name) return &symbol;
  }
  return nullptr;
}

// The word of the count section a symbol stands for, in the module's byte
// order and the size of an address; nothing when it is not in that section.
std::optional<uint64_t> CountWordAt(const ObjectView& v, const ObjectSymbol& symbol,
                                    uint32_t wordSize) {
  if (symbol.section != 2 || symbol.value + wordSize > v.countBytes.size()) return std::nullopt;
  uint64_t value = 0;
  for (uint32_t i = 0; i < wordSize; ++i) {
    const uint32_t k = v.bigEndian ? i : wordSize - 1 - i;
    value = (value << 8) | static_cast<uint8_t>(v.countBytes[symbol.value + k]);
  }
  return value;
}

constexpr uint32_t kX86Features = 0xC0000002;      // GNU_PROPERTY_X86_FEATURE_1_AND
constexpr uint32_t kAArch64Features = 0xC0000000;  // GNU_PROPERTY_AARCH64_FEATURE_1_AND

enum Size { kSizeByDefault, kSizeOnRequest, kNoSize };

struct TargetCase {
  const char* name;
  ObjectFormat format;
  uint32_t machine;
  bool is64, bigEndian;
  uint32_t elfFlags;      // with the target's default float ABI
  uint32_t propertyType;  // the .note.gnu.property feature set; 0: none
  const char* symbol;     // for the label "blob"
  bool masmInclude, cHeader;
  const char* suffix;
  Size size;
};

// What a module for each target must look like to its platform's linkers,
// from the formats' and ABIs' documents and what the platforms' compilers write.
const TargetCase kTargetCases[] = {
    {"i386-windows", ObjectFormat::Coff, 0x014C, false, false, 0, 0, "_blob", true, false, ".obj",
     kSizeOnRequest},
    {"x86_64-windows", ObjectFormat::Coff, 0x8664, true, false, 0, 0, "blob", true, false, ".obj",
     kSizeByDefault},
    {"aarch64-windows", ObjectFormat::Coff, 0xAA64, true, false, 0, 0, "blob", false, false, ".obj",
     kSizeByDefault},
    {"x86_64-linux", ObjectFormat::Elf, 62, true, false, 0, kX86Features, "blob", false, true, ".o",
     kSizeByDefault},
    {"i386-linux", ObjectFormat::Elf, 3, false, false, 0, kX86Features, "blob", false, true, ".o",
     kSizeByDefault},
    {"aarch64-linux", ObjectFormat::Elf, 183, true, false, 0, kAArch64Features, "blob", false, true,
     ".o", kSizeByDefault},
    {"arm-linux", ObjectFormat::Elf, 40, false, false, 0x05000400, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"riscv64-linux", ObjectFormat::Elf, 243, true, false, 0x4, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"ppc64le-linux", ObjectFormat::Elf, 21, true, false, 0x2, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"ppc64-linux", ObjectFormat::Elf, 21, true, true, 0, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"s390x-linux", ObjectFormat::Elf, 22, true, true, 0, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"mips64el-linux", ObjectFormat::Elf, 8, true, false, 0x20000007, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"powerpc-linux", ObjectFormat::Elf, 20, false, true, 0, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"mips-linux", ObjectFormat::Elf, 8, false, true, 0x00001007, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"arm-none-eabi", ObjectFormat::Elf, 40, false, false, 0x05000000, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"riscv32-none-elf", ObjectFormat::Elf, 243, false, false, 0, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"riscv64-none-elf", ObjectFormat::Elf, 243, true, false, 0, 0, "blob", false, true, ".o",
     kSizeByDefault},
    {"x86_64-macos", ObjectFormat::MachO, 0x01000007, true, false, 0, 0, "_blob", false, true, ".o",
     kSizeByDefault},
    {"aarch64-macos", ObjectFormat::MachO, 0x0100000C, true, false, 0, 0, "_blob", false, true,
     ".o", kSizeByDefault},
    {"wasm32", ObjectFormat::Wasm, 0, false, false, 0, 0, "blob", false, true, ".o", kNoSize},
};

const TargetCase* CaseFor(const std::string& name) {
  for (const TargetCase& c : kTargetCases) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 73 + 5);
  return data;
}

}  // namespace

// Every target the program offers, found by its name and written with the
// default options, reads back as its platform's linkers expect it; no target
// goes untested here.
TEST(ObjectFormat, TargetTable) {
  int count = 0;
  const TargetInfo* targets = Targets(count);
  EXPECT_EQ(count, static_cast<int>(sizeof kTargetCases / sizeof kTargetCases[0]));
  EXPECT_STREQ(DefaultTarget().Name, "i386-windows");
  std::string names;
  for (int i = 0; i < count; ++i) {
    const TargetInfo& target = targets[i];
    SCOPED_TRACE(target.Name);
    names += (names.empty() ? "" : ", ") + std::string(target.Name);
    EXPECT_EQ(FindTarget(target.Name), &target);
    const TargetCase* c = CaseFor(target.Name);
    ASSERT_NE(c, nullptr) << "a target no case here describes";
    EXPECT_EQ(target.Format, c->format);
    // The files a run writes by default.
    AssemblyRequest request;
    request.TargetName = target.Name;
    request.LabelName = "blob";
    request.ModuleName = std::string("blob") + target.ModuleSuffix;
    request.AlignmentText = "4";
    std::vector<std::string> files;
    if (c->masmInclude) files.push_back("blob.inc");
    if (c->cHeader) files.push_back("blob.h");
    files.push_back(std::string("blob") + c->suffix);
    EXPECT_EQ(OutputNamesOf(request), files);
    ObjectOptions options;
    options.Target = &target;
    options.LabelName = "blob";
    const ObjectView v = Read(c->format, Build(options, "abc").module);
    ASSERT_TRUE(v.ok) << v.problem;
    EXPECT_EQ(v.machine, c->machine);
    if (c->format == ObjectFormat::Elf) {
      EXPECT_EQ(v.is64, c->is64);
      EXPECT_EQ(v.bigEndian, c->bigEndian);
      EXPECT_EQ(v.flags, c->elfFlags);
      if (c->propertyType == 0) {
        EXPECT_TRUE(v.properties.empty());
      } else {
        // IBT and SHSTK on x86; BTI and PAC on AArch64: bits 0 and 1 both.
        ASSERT_EQ(v.properties.size(), 1u);
        EXPECT_EQ(v.properties[0].first, c->propertyType);
        EXPECT_EQ(v.properties[0].second, 3u);
      }
    }
    const ObjectSymbol* label = Find(v, c->symbol);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->section, 1);
    const ObjectSymbol* size = Find(v, std::string(c->symbol) + "_size");
    EXPECT_EQ(size != nullptr, c->size == kSizeByDefault);
    EXPECT_EQ(DefinesSizeSymbol(options), c->size == kSizeByDefault);
  }
  EXPECT_EQ(TargetNames(), names);
  for (const char* unknown :
       {"", "i386", "x86_64-Linux", "i386-windows ", "arm64-macos", "wasm64"}) {
    EXPECT_EQ(FindTarget(unknown), nullptr) << "'" << unknown << "'";
  }
}

// Every target, alignment and option set: the reader finds the data where the
// section says, aligned as asked, under the decorated symbol, with the end and
// size symbols and the visibility asked for.
TEST(ObjectFormat, EveryTargetReadsBack) {
  struct OptionCase {
    uint32_t alignment;
    bool readOnly, zeroTerminate, endSymbol, hidden;
    std::optional<bool> sizeSymbol;
  } const optionCases[] = {
      {1, false, false, false, false, std::nullopt}, {4, false, false, false, true, true},
      {16, true, true, false, false, false},         {8192, false, true, true, true, std::nullopt},
      {4096, true, false, true, false, true},
  };
  for (const TargetCase& t : kTargetCases) {
    for (const OptionCase& o : optionCases) {
      for (size_t dataSize : {size_t{0}, size_t{1}, size_t{4099}}) {
        const bool sized = t.size != kNoSize && o.sizeSymbol.value_or(t.size == kSizeByDefault);
        SCOPED_TRACE(std::string(t.name) + ", align " + std::to_string(o.alignment) +
                     (o.readOnly ? ", read-only" : "") + (o.zeroTerminate ? ", terminated" : "") +
                     (o.endSymbol ? ", end symbol" : "") + (o.hidden ? ", hidden" : "") +
                     (sized ? ", size symbol" : "") + ", " + std::to_string(dataSize) + " bytes");
        ObjectOptions options;
        options.Target = FindTarget(t.name);
        options.LabelName = "blob";
        options.Alignment = o.alignment;
        options.ReadOnly = o.readOnly;
        options.ZeroTerminate = o.zeroTerminate;
        options.EndSymbol = o.endSymbol;
        options.Hidden = o.hidden;
        if (t.size != kNoSize) options.SizeSymbol = o.sizeSymbol;
        const std::string data = Pattern(dataSize);
        const Built built = Build(options, data);
        EXPECT_EQ(built.headSize, Build(options, Pattern(77)).headSize);
        const ObjectView v = Read(t.format, built.module);
        ASSERT_TRUE(v.ok) << v.problem;
        EXPECT_EQ(v.machine, t.machine);
        if (t.format == ObjectFormat::Elf) {
          EXPECT_EQ(v.is64, t.is64);
          EXPECT_EQ(v.flags, t.elfFlags);
          EXPECT_TRUE(v.hasGnuStackNote);
        }
        if (t.format == ObjectFormat::MachO) {
          EXPECT_EQ(v.platform, 1u);  // PLATFORM_MACOS
          EXPECT_EQ(v.segmentName, o.readOnly ? "__TEXT" : "__DATA");
        }
        const std::string sectionNames[4][2] = {{".data", ".rdata"},
                                                {".data", ".rodata"},
                                                {"__data", "__const"},
                                                {".data.blob", ".rodata.blob"}};
        EXPECT_EQ(v.sectionName, sectionNames[static_cast<int>(t.format)][o.readOnly]);
        EXPECT_EQ(v.writable, !o.readOnly);
        EXPECT_EQ(v.alignment, o.alignment);
        EXPECT_EQ(v.dataOffset, built.headSize);
        EXPECT_EQ(v.sectionBytes, data + std::string(o.zeroTerminate ? 1 : 0, '\0'));
        const size_t own = 1u + o.endSymbol + sized;
        // COFF: each hidden symbol has its import slot.
        const bool slots = t.format == ObjectFormat::Coff && o.hidden;
        ASSERT_EQ(v.symbols.size(), own * (slots ? 2 : 1));
        const uint32_t wordSize = t.is64 ? 8 : 4;
        EXPECT_EQ(v.hasCount, sized || slots);
        if (v.hasCount) {
          // Read-only, aligned for a word, and a word per symbol it holds.
          EXPECT_FALSE(v.countWritable);
          EXPECT_EQ(v.countAlignment, wordSize);
          EXPECT_EQ(v.countBytes.size(), wordSize * ((sized ? 1 : 0) + (slots ? own : 0)));
          const char* countNames[3] = {".rdata", ".rodata", "__TEXT,__const"};
          EXPECT_EQ(v.countName, countNames[static_cast<int>(t.format)]);
        }
        const ObjectSymbol* start = Find(v, t.symbol);
        ASSERT_NE(start, nullptr);
        EXPECT_TRUE(start->global);
        EXPECT_EQ(start->section, 1);
        EXPECT_EQ(start->value, 0u);
        if (t.format == ObjectFormat::Elf || t.format == ObjectFormat::Wasm) {
          EXPECT_EQ(start->size, dataSize);
        }
        if (t.format == ObjectFormat::Elf) {
          EXPECT_EQ(start->kind, 1u);  // STT_OBJECT
        }
        if (o.endSymbol) {
          const ObjectSymbol* end = Find(v, std::string(t.symbol) + "_end");
          ASSERT_NE(end, nullptr);
          EXPECT_TRUE(end->global);
          EXPECT_EQ(end->section, 1);
          EXPECT_EQ(end->value, dataSize);
          // Mach-O: the end belongs to the data's piece, so that dead
          // stripping never parts the data from its terminator.
          if (t.format == ObjectFormat::MachO) {
            EXPECT_EQ(end->desc, 0x0200u);  // N_ALT_ENTRY
          }
        }
        if (sized) {
          // An object holding the count, which programs read wherever
          // they are loaded, not an absolute symbol that moves with them.
          const ObjectSymbol* size = Find(v, std::string(t.symbol) + "_size");
          ASSERT_NE(size, nullptr);
          EXPECT_TRUE(size->global);
          EXPECT_EQ(size->section, 2);
          EXPECT_EQ(CountWordAt(v, *size, wordSize), std::optional<uint64_t>(dataSize));
          if (t.format == ObjectFormat::Elf) {
            EXPECT_EQ(size->kind, 1u);  // STT_OBJECT
            EXPECT_EQ(size->size, wordSize);
          }
        }
        if (t.format == ObjectFormat::MachO) {
          // Every symbol an external definition, sorted by name.
          EXPECT_TRUE(v.hasDysymtab);
          EXPECT_EQ(v.localCount, 0u);
          EXPECT_EQ(v.externalStart, 0u);
          EXPECT_EQ(v.externalCount, v.symbols.size());
          EXPECT_EQ(v.undefinedStart, v.symbols.size());
          EXPECT_EQ(v.undefinedCount, 0u);
          for (size_t k = 1; k < v.symbols.size(); ++k) {
            EXPECT_LT(v.symbols[k - 1].name, v.symbols[k].name);
          }
        }
        // Hidden: ELF, Mach-O and WebAssembly mark each symbol; COFF gives
        // each its import slot, __imp_ and the symbol, which holds the
        // symbol's address (a relocation of an address's size): no linker
        // exports a symbol that has one.
        const uint32_t addressRelocation = t.machine == 0x014C ? 0x0006u   // IMAGE_REL_I386_DIR32
                                           : t.machine == 0x8664 ? 0x0001u  // IMAGE_REL_AMD64_ADDR64
                                                                 : 0x000Eu;  // IMAGE_REL_ARM64_ADDR64
        size_t slotsFound = 0;
        for (const ObjectSymbol& symbol : v.symbols) {
          if (t.format != ObjectFormat::Coff) {
            EXPECT_EQ(symbol.hidden, o.hidden) << symbol.name;
            continue;
          }
          EXPECT_TRUE(symbol.global) << symbol.name;
          if (symbol.name.rfind("__imp_", 0) != 0) continue;
          ++slotsFound;
          const std::string target = symbol.name.substr(6);
          ASSERT_NE(Find(v, target), nullptr) << symbol.name;
          EXPECT_EQ(CountWordAt(v, symbol, wordSize), std::optional<uint64_t>(0)) << symbol.name;
          size_t relocated = 0;
          for (const ObjectView::Relocation& r : v.relocations) {
            if (r.offset != symbol.value) continue;
            ++relocated;
            EXPECT_EQ(r.symbol, target);
            EXPECT_EQ(r.type, addressRelocation);
          }
          EXPECT_EQ(relocated, 1u) << symbol.name;
        }
        EXPECT_EQ(slotsFound, slots ? own : 0u);
        EXPECT_EQ(v.relocations.size(), slots ? own : 0u);
        if (t.format == ObjectFormat::Wasm) {
          EXPECT_EQ(v.memoryPages, (dataSize + o.zeroTerminate + 65535) / 65536);
        }
        EXPECT_LE(uint64_t{built.maxDataSize} + built.module.size() - dataSize, 0xFFFFFFFFull);
      }
    }
  }
}

// The float ABI an ARM or RISC-V module declares: linkers refuse to mix them.
TEST(ObjectFormat, FloatAbiFlags) {
  struct Case {
    const char* target;
    std::optional<FloatAbi> abi;
    uint32_t flags;  // kRefused: the writer refuses the choice
  };
  constexpr uint32_t kRefused = 0xFFFFFFFF;
  const Case cases[] = {
      // arm-none-eabi-gcc writes no float flag for soft- or softfp-float code;
      // arm-linux-gnueabihf-gcc the VFP-arguments flag.
      {"arm-none-eabi", std::nullopt, 0x05000000},
      {"arm-none-eabi", FloatAbi::Soft, 0x05000000},
      {"arm-none-eabi", FloatAbi::Hard, 0x05000400},
      {"arm-none-eabi", FloatAbi::Single, kRefused},
      {"arm-linux", std::nullopt, 0x05000400},
      {"arm-linux", FloatAbi::Soft, 0x05000000},
      // RISC-V: ilp32/lp64 0, ilp32f/lp64f 2, ilp32d/lp64d 4.
      {"riscv32-none-elf", std::nullopt, 0},
      {"riscv32-none-elf", FloatAbi::Single, 2},
      {"riscv64-none-elf", FloatAbi::Hard, 4},
      {"riscv64-linux", std::nullopt, 4},
      {"riscv64-linux", FloatAbi::Soft, 0},
      // No choice elsewhere.
      {"x86_64-linux", FloatAbi::Soft, kRefused},
      {"aarch64-macos", FloatAbi::Hard, kRefused},
      {"mips-linux", FloatAbi::Soft, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ObjectOptions options;
    options.Target = FindTarget(c.target);
    options.LabelName = "blob";
    options.Float = c.abi;
    std::string why;
    const auto writer = MakeObjectWriter(options, why);
    if (c.flags == kRefused) {
      EXPECT_FALSE(writer);
      EXPECT_NE(why.find(c.target), std::string::npos) << why;
      continue;
    }
    ASSERT_TRUE(writer) << why;
    const ObjectView v = ReadElfObject(Build(options, "xyz").module);
    ASSERT_TRUE(v.ok) << v.problem;
    EXPECT_EQ(v.flags, c.flags);
  }
}

// --section: the name each format can take, read back; the others refused:
// the module's own tables, names the linker or loader gives a meaning of their
// own, malformed names. A name that says read-only holds read-only data
// without -r, or linkers make the program's read-only data writable.
TEST(ObjectFormat, SectionNames) {
  struct Case {
    const char* target;
    const char* name;
    const char* segment;  // Mach-O; null: the name is refused
    const char* section;
    bool writable;
  } const cases[] = {
      {"arm-none-eabi", ".rodata.assets", "", ".rodata.assets", false},
      {"x86_64-linux", ".rodata", "", ".rodata", false},
      {"x86_64-linux", "extflash", "", "extflash", true},
      {"s390x-linux", ".data.big", "", ".data.big", true},
      {"x86_64-linux", ".symtab", nullptr, nullptr, false},
      {"x86_64-linux", ".note.gnu.property", nullptr, nullptr, false},
      {"x86_64-linux", "a\nb", nullptr, nullptr, false},
      // Every control character, C1 ones (U+0080 to U+009F) too.
      {"x86_64-linux", "a\x7F", nullptr, nullptr, false},
      {"x86_64-linux", "a\xC2\x85", nullptr, nullptr, false},
      {"i386-windows", ".a\xC2\x9B", nullptr, nullptr, false},
      {"x86_64-linux", "\xC2\xA0" "a", "", "\xC2\xA0" "a", true},
      {"i386-windows", ".rdata$a", "", ".rdata$a", false},
      {"i386-windows", ".data$a", "", ".data$a", true},
      // Longer than the header's 8 bytes: kept in the string table.
      {"x86_64-windows", ".rodata.assets", "", ".rodata.assets", false},
      {"x86_64-windows", ".assets", "", ".assets", true},
      {"x86_64-windows", "/4", nullptr, nullptr, false},
      {"i386-windows", ".drectve", nullptr, nullptr, false},
      {"aarch64-macos", "__DATA,__assets", "__DATA", "__assets", true},
      {"aarch64-macos", "__TEXT,__assets", "__TEXT", "__assets", false},
      {"x86_64-macos", "__FLASH,__fonts", "__FLASH", "__fonts", false},
      {"aarch64-macos", "__assets", nullptr, nullptr, false},
      {"aarch64-macos", ",__assets", nullptr, nullptr, false},
      {"aarch64-macos", "__DATA,", nullptr, nullptr, false},
      {"aarch64-macos", "__DATA,__a,b", nullptr, nullptr, false},
      {"aarch64-macos", "__DATA,__seventeen_bytes_", nullptr, nullptr, false},
      {"wasm32", "assets", "", "assets", true},
      {"wasm32", "\xC3\xA4ssets", "", "\xC3\xA4ssets", true},
      {"wasm32", "\xC3ssets", nullptr, nullptr, false},
      {"wasm32", "\xED\xA0\x80", nullptr, nullptr, false},  // a surrogate
      {"wasm32", "\xC0\xAFx", nullptr, nullptr, false},      // an overlong '/'
      // What the linker or loader reads for itself: unwinding, startup code,
      // thread-local and zero-filled data, its own tables, notes and debug
      // data, one-of-a-kind groups; a name of the family ('.' or '$' after it)
      // too, a longer word not.
      {"x86_64-linux", ".eh_frame", nullptr, nullptr, false},
      {"x86_64-linux", ".init_array", nullptr, nullptr, false},
      {"x86_64-linux", ".init_array.00100", nullptr, nullptr, false},
      {"x86_64-linux", ".init_arrays", "", ".init_arrays", true},
      {"aarch64-linux", ".fini_array", nullptr, nullptr, false},
      {"arm-linux", ".ctors", nullptr, nullptr, false},
      {"arm-linux", ".ARM.exidx", nullptr, nullptr, false},
      {"arm-linux", ".ARM.attributes", nullptr, nullptr, false},
      {"riscv64-linux", ".riscv.attributes", nullptr, nullptr, false},
      {"ppc64le-linux", ".tdata", nullptr, nullptr, false},
      {"ppc64le-linux", ".tbss.x", nullptr, nullptr, false},
      {"mips-linux", ".bss", nullptr, nullptr, false},
      {"mips-linux", ".sbss", nullptr, nullptr, false},
      {"i386-linux", ".got", nullptr, nullptr, false},
      {"i386-linux", ".rel.dyn", nullptr, nullptr, false},
      {"i386-linux", ".reliable", "", ".reliable", true},
      {"i386-linux", ".debug_info", nullptr, nullptr, false},
      {"i386-linux", ".note.assets", nullptr, nullptr, false},
      {"i386-linux", ".gnu.linkonce.r.x", nullptr, nullptr, false},
      {"i386-linux", ".gnu.warning", nullptr, nullptr, false},
      {"i386-linux", ".comment", nullptr, nullptr, false},
      {"x86_64-windows", ".CRT$XCU", nullptr, nullptr, false},
      {"x86_64-windows", ".CRT$XLB", nullptr, nullptr, false},
      {"x86_64-windows", ".tls$", nullptr, nullptr, false},
      {"i386-windows", ".idata$2", nullptr, nullptr, false},
      {"i386-windows", ".edata", nullptr, nullptr, false},
      {"i386-windows", ".bss", nullptr, nullptr, false},
      {"i386-windows", ".ctors.65435", nullptr, nullptr, false},
      {"aarch64-windows", ".reloc", nullptr, nullptr, false},
      {"aarch64-windows", ".pdata", nullptr, nullptr, false},
      {"aarch64-windows", ".xdata", nullptr, nullptr, false},
      {"aarch64-windows", ".rsrc$01", nullptr, nullptr, false},
      {"aarch64-windows", ".debug$S", nullptr, nullptr, false},
      {"x86_64-macos", "__DATA,__mod_init_func", nullptr, nullptr, false},
      {"x86_64-macos", "__DATA,__mod_term_func", nullptr, nullptr, false},
      {"x86_64-macos", "__DATA,__thread_vars", nullptr, nullptr, false},
      {"x86_64-macos", "__DATA,__bss", nullptr, nullptr, false},
      {"aarch64-macos", "__DATA,__objc_classlist", nullptr, nullptr, false},
      {"aarch64-macos", "__TEXT,__eh_frame", nullptr, nullptr, false},
      {"aarch64-macos", "__TEXT,__cstring", nullptr, nullptr, false},
      {"aarch64-macos", "__LINKEDIT,__assets", nullptr, nullptr, false},
      {"aarch64-macos", "__DWARF,__debug_info", nullptr, nullptr, false},
      {"wasm32", ".tdata", nullptr, nullptr, false},
      {"wasm32", ".tbss.assets", nullptr, nullptr, false},
      {"wasm32", ".bss.assets", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.name);
    ObjectOptions options;
    options.Target = FindTarget(c.target);
    options.LabelName = "blob";
    options.SectionName = c.name;
    std::string why;
    const auto writer = MakeObjectWriter(options, why);
    if (c.segment == nullptr) {
      EXPECT_FALSE(writer);
      EXPECT_NE(why.find("section"), std::string::npos) << why;
      continue;
    }
    ASSERT_TRUE(writer) << why;
    const ObjectView v = Read(options.Target->Format, Build(options, "xyz").module);
    ASSERT_TRUE(v.ok) << v.problem;
    EXPECT_EQ(v.sectionName, c.section);
    EXPECT_EQ(v.segmentName, c.segment);
    EXPECT_EQ(v.sectionBytes, "xyz");
    if (options.Target->Format != ObjectFormat::Wasm) {
      EXPECT_EQ(v.writable, c.writable);
    }
  }
}

// Alignments beyond the window's 8192: ELF, Mach-O and WebAssembly declare
// them (16 KiB and 64 KiB pages are real there); COFF cannot say more than
// 8192.
TEST(ObjectFormat, PageAlignments) {
  for (const char* name : {"x86_64-linux", "aarch64-linux", "ppc64-linux", "riscv32-none-elf",
                           "aarch64-macos", "x86_64-macos", "wasm32", "x86_64-windows",
                           "aarch64-windows", "i386-windows"}) {
    const TargetInfo& target = *FindTarget(name);
    const bool coff = target.Format == ObjectFormat::Coff;
    for (const char* text : {"8192", "16384", "32768", "65536"}) {
      SCOPED_TRACE(std::string(name) + " alignment " + text);
      const uint32_t bytes = static_cast<uint32_t>(std::stoul(text));
      ObjectOptions options;
      options.Target = &target;
      options.LabelName = "blob";
      options.Alignment = bytes;
      std::string why;
      const auto writer = MakeObjectWriter(options, why);
      ASSERT_EQ(writer != nullptr, !coff || bytes <= 8192) << why;
      if (!writer) {
        EXPECT_NE(why.find("COFF"), std::string::npos) << why;
        continue;
      }
      const ObjectView v = Read(target.Format, Build(options, Pattern(5)).module);
      ASSERT_TRUE(v.ok) << v.problem;
      EXPECT_EQ(v.alignment, bytes);
    }
    for (uint32_t bytes : {131072u, 3u, 0u, 0x80000000u}) {
      ObjectOptions options;
      options.Target = &target;
      options.LabelName = "blob";
      options.Alignment = bytes;
      std::string why;
      EXPECT_FALSE(MakeObjectWriter(options, why)) << name << " " << bytes;
    }
  }
}

// WebAssembly names are UTF-8; a label that is not cannot name a symbol there.
TEST(ObjectFormat, WasmLabelsAreUtf8) {
  for (const auto& [label, taken] :
       {std::pair<const char*, bool>{"caf\xC3\xA9", true}, {"\xF0\x9F\x98\x80", true},
        {"caf\xE9", false}, {"\xF4\x90\x80\x80", false}, {"\xE0\x80\x80", false}}) {
    ObjectOptions options;
    options.Target = FindTarget("wasm32");
    options.LabelName = label;
    std::string why;
    const auto writer = MakeObjectWriter(options, why);
    EXPECT_EQ(static_cast<bool>(writer), taken) << label << ": " << why;
    if (writer) {
      const ObjectView v = ReadWasmObject(Build(options, "xyz").module);
      ASSERT_TRUE(v.ok) << v.problem;
      EXPECT_NE(Find(v, label), nullptr);
    }
  }
}

// LABEL_size where the format's linker places no absolute symbol is refused
// rather than left out in silence.
TEST(ObjectFormat, SizeSymbolRefusedWhereNoLinkerPlacesIt) {
  ObjectOptions options;
  options.Target = FindTarget("wasm32");
  options.LabelName = "blob";
  options.SizeSymbol = true;
  std::string why;
  EXPECT_FALSE(MakeObjectWriter(options, why));
  EXPECT_NE(why.find("wasm32"), std::string::npos) << why;
}

// The largest data each writer accepts fills the 32-bit file offsets: exactly,
// or, where the module ends in an aligned word after the data (Mach-O's byte
// count), as nearly as its alignment allows, so that one byte more would not fit.
TEST(ObjectFormat, LargestDataFillsThirtyTwoBitOffsets) {
  for (const TargetCase& t : kTargetCases) {
    for (bool terminated : {false, true}) {
      ObjectOptions options;
      options.Target = FindTarget(t.name);
      options.LabelName = "blob";
      options.ZeroTerminate = terminated;
      std::string why;
      const auto writer = MakeObjectWriter(options, why);
      ASSERT_TRUE(writer) << why;
      const uint32_t max = writer->MaxDataSize();
      const uint64_t largest = writer->Head(max).size() + uint64_t{max} + writer->Tail(max).size();
      const uint64_t past =
          writer->Head(max + 1).size() + uint64_t{max} + 1 + writer->Tail(max + 1).size();
      const uint64_t slack = t.format == ObjectFormat::MachO ? 7 : 0;
      EXPECT_LE(largest, 0xFFFFFFFFull) << t.name << (terminated ? ", terminated" : "");
      EXPECT_GE(largest, 0xFFFFFFFFull - slack) << t.name << (terminated ? ", terminated" : "");
      EXPECT_GT(past, 0xFFFFFFFFull) << t.name << (terminated ? ", terminated" : "");
    }
  }
}

TEST(ObjectFormat, SafeSehMarksOnlyI386Windows) {
  ObjectOptions options;
  options.LabelName = "blob";
  options.SafeSeh = true;
  const ObjectView v = ReadCoffObject(Build(options, "abc").module);
  ASSERT_TRUE(v.ok) << v.problem;
  const ObjectSymbol* feat = Find(v, "@feat.00");
  ASSERT_NE(feat, nullptr);
  EXPECT_EQ(feat->value, 1u);
  EXPECT_EQ(feat->section, -1);  // IMAGE_SYM_ABSOLUTE
  EXPECT_EQ(feat->kind, 3u);     // IMAGE_SYM_CLASS_STATIC
  ObjectOptions plain;
  plain.LabelName = "blob";
  EXPECT_EQ(Find(ReadCoffObject(Build(plain, "abc").module), "@feat.00"), nullptr);
  for (const TargetCase& t : kTargetCases) {
    if (std::string(t.name) == "i386-windows") continue;
    options.Target = FindTarget(t.name);
    std::string why;
    EXPECT_FALSE(MakeObjectWriter(options, why)) << t.name;
    EXPECT_NE(why.find("i386-windows"), std::string::npos) << why;
    EXPECT_NE(why.find(t.name), std::string::npos) << why;
  }
}

TEST(SourceTexts, MasmIncludeByteForByte) {
  ObjectOptions options;
  options.LabelName = "blob";
  EXPECT_EQ(MasmIncludeText(options, 4099),
            "; -----------------------------------------------------\r\n"
            "; Include the contents of this file in your source file\r\n"
            "; to access the data as an OFFSET and use the equate as\r\n"
            "; the byte count for the file data in the object module\r\n"
            "; -----------------------------------------------------\r\n"
            "EXTERNDEF blob:DWORD\r\n"
            "ln_blob equ <4099>\r\n");
}

TEST(SourceTexts, CHeader) {
  struct Case {
    const char* target;
    const char* label;
    uint32_t size;
    bool endSymbol;
    const char* guard;
    const char* sizeLine;
    const char* lineEnd;
    bool hidden;
  } const cases[] = {
      {"x86_64-linux", "blob", 4099, false, "QUILLBYTE_blob_H", "#define blob_size 4099u", "\n",
       false},
      {"i386-windows", "Big$data.x", 0xFFFFFFFFu, true, "QUILLBYTE_Big_24data_2Ex_H",
       "#define Big$data.x_size 4294967295u", "\r\n", false},
      {"aarch64-macos", "e", 0, true, "QUILLBYTE_e_H", "#define e_size 0u", "\n", false},
      // Hidden: declared so, for compilers that can (the attribute's own
      // effect is checked by compiling against the header, in the target tests).
      {"x86_64-linux", "blob", 3, true, "QUILLBYTE_blob_H", "#define blob_size 3u", "\n", true},
      {"x86_64-windows", "blob", 3, false, "QUILLBYTE_blob_H", "#define blob_size 3u", "\r\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ObjectOptions options;
    options.Target = FindTarget(c.target);
    options.LabelName = c.label;
    options.EndSymbol = c.endSymbol;
    options.Hidden = c.hidden;
    const std::string text = CHeaderText(options, c.size);
    const std::string nl = c.lineEnd;
    const std::string label = c.label;
    const std::string mark = c.hidden ? " QUILLBYTE_HIDDEN" : "";
    // The C name is the label itself: the compiler adds any '_' the target wants.
    for (const std::string& line :
         {"#ifndef " + std::string(c.guard), "#define " + std::string(c.guard),
          std::string("extern \"C\" {"), "extern const unsigned char " + label + "[]" + mark + ";",
          std::string(c.sizeLine)}) {
      EXPECT_NE(text.find(nl + line + nl), std::string::npos) << "no line '" << line << "' in\n"
                                                              << text;
    }
    EXPECT_EQ(text.find("extern const unsigned char " + label + "_end[]" + mark + ";") !=
                  std::string::npos,
              c.endSymbol);
    EXPECT_EQ(text.find("#define QUILLBYTE_HIDDEN __attribute__((visibility(\"hidden\")))" + nl) !=
                  std::string::npos,
              c.hidden);
    EXPECT_EQ(text.find("char _" + label), std::string::npos) << text;
    const std::string last = "#endif /* " + std::string(c.guard) + " */" + nl;
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last);
    if (nl == "\n") {
      EXPECT_EQ(text.find('\r'), std::string::npos);
    }
  }
}

TEST(SourceTexts, NasmInclude) {
  // The label stands for the decorated symbol, so one source serves every
  // x86 target.
  struct Case {
    const char* target;
    bool endSymbol;
    const char* want;
  } const cases[] = {
      {"i386-windows", false, "%define blob _blob\r\nextern blob\r\nblob_size equ 300\r\n"},
      {"x86_64-windows", true, "extern blob\r\nextern blob_end\r\nblob_size equ 300\r\n"},
      {"x86_64-linux", false, "extern blob\nblob_size equ 300\n"},
      {"x86_64-macos", true,
       "%define blob _blob\nextern blob\n%define blob_end _blob_end\nextern blob_end\n"
       "blob_size equ 300\n"},
  };
  for (const Case& c : cases) {
    ObjectOptions options;
    options.Target = FindTarget(c.target);
    options.LabelName = "blob";
    options.EndSymbol = c.endSymbol;
    const std::string text = NasmIncludeText(options, 300);
    // One comment line, then the declarations.
    ASSERT_EQ(text[0], ';') << c.target;
    EXPECT_EQ(text.substr(text.find('\n') + 1), c.want) << c.target;
  }
}

TEST(SourceTexts, MasmIncludeDeclaresTheEndSymbol) {
  ObjectOptions options;
  options.LabelName = "blob";
  options.EndSymbol = true;
  const std::string text = MasmIncludeText(options, 7);
  EXPECT_NE(
      text.find("\r\nEXTERNDEF blob:DWORD\r\nEXTERNDEF blob_end:DWORD\r\nln_blob equ <7>\r\n"),
      std::string::npos)
      << text;
  options.EndSymbol = false;
  EXPECT_EQ(MasmIncludeText(options, 7).find("blob_end"), std::string::npos);
}

// A NASM include only for the targets NASM assembles for (its x86 output
// formats); asking for one elsewhere refuses the run before anything is written.
TEST(SourceTexts, NasmIncludeOnlyWhereNasmAssembles) {
  const std::pair<const char*, bool> cases[] = {
      {"i386-windows", true},   {"x86_64-windows", true}, {"i386-linux", true},
      {"x86_64-linux", true},   {"x86_64-macos", true},   {"aarch64-windows", false},
      {"aarch64-linux", false}, {"aarch64-macos", false}, {"arm-none-eabi", false},
      {"s390x-linux", false},   {"wasm32", false},
  };
  for (const auto& [target, assembles] : cases) {
    AssemblyRequest request;
    request.TargetName = target;
    request.LabelName = "blob";
    request.ModuleName = "blob.o";
    request.AlignmentText = "4";
    request.NasmName = "blob.nasm";
    const std::vector<std::string> names = OutputNamesOf(request);
    EXPECT_EQ(std::find(names.begin(), names.end(), "blob.nasm") != names.end(), assembles)
        << target;
    EXPECT_EQ(names.empty(), !assembles) << target;
  }
}
