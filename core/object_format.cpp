// The targets an object can be written for, and the choice of writer.
#include "object_format.h"

#include <array>
#include <initializer_list>
#include <string>
#include <utility>

#include "alignment.h"
#include "object_writers.h"
#include "text.h"

namespace quillbyte {

namespace {

// Machine numbers, from each format's documents.
constexpr uint32_t IMAGE_FILE_MACHINE_I386 = 0x014C;
constexpr uint32_t IMAGE_FILE_MACHINE_AMD64 = 0x8664;
constexpr uint32_t IMAGE_FILE_MACHINE_ARM64 = 0xAA64;
constexpr uint32_t EM_386 = 3;
constexpr uint32_t EM_MIPS = 8;
constexpr uint32_t EM_PPC = 20;
constexpr uint32_t EM_PPC64 = 21;
constexpr uint32_t EM_S390 = 22;
constexpr uint32_t EM_ARM = 40;
constexpr uint32_t EM_X86_64 = 62;
constexpr uint32_t EM_AARCH64 = 183;
constexpr uint32_t EM_RISCV = 243;
constexpr uint32_t CPU_TYPE_X86_64 = 0x01000007;
constexpr uint32_t CPU_TYPE_ARM64 = 0x0100000C;
constexpr uint32_t CPU_SUBTYPE_X86_64_ALL = 3;
constexpr uint32_t CPU_SUBTYPE_ARM64_ALL = 0;

// ELF header flags.
constexpr uint32_t EF_ARM_EABI_VER5 = 0x05000000;
constexpr uint32_t EF_ARM_ABI_FLOAT_HARD = 0x00000400;
constexpr uint32_t EF_RISCV_FLOAT_ABI_SINGLE = 0x0002;
constexpr uint32_t EF_RISCV_FLOAT_ABI_DOUBLE = 0x0004;
// MIPS: position-independent code that calls through the GOT, as every
// object of a Linux system is (linkers warn when such objects are mixed with
// others); the oldest instruction set of the ABI, which any newer one takes.
constexpr uint32_t EF_MIPS_NOREORDER = 0x1;
constexpr uint32_t EF_MIPS_PIC = 0x2;
constexpr uint32_t EF_MIPS_CPIC = 0x4;
constexpr uint32_t EF_MIPS_ABI_O32 = 0x00001000;
constexpr uint32_t EF_MIPS_ARCH_1 = 0x00000000;
constexpr uint32_t EF_MIPS_ARCH_3 = 0x20000000;
constexpr uint32_t kMipsCode = EF_MIPS_NOREORDER | EF_MIPS_PIC | EF_MIPS_CPIC;
// PowerPC64 little-endian: the ELFv2 ABI; big-endian ELFv1 objects leave it unset.
constexpr uint32_t EF_PPC64_ABI_V2 = 2;

// Versions as X.Y.Z in nibbles xxxx.yy.zz: the first macOS each machine ran,
// so that a program for any macOS links the module without a word.
constexpr uint32_t kMacOs10_4 = 0x000A0400;
constexpr uint32_t kMacOs11_0 = 0x000B0000;

// What a module says of its machine, for each format and machine the target
// list names: whatever the system, every target of one format and machine
// writes these the same.
struct MachineFacts {
  ObjectFormat Format;
  const char* Name;  // as the target list spells the machine
  uint32_t Code;     // COFF Machine, ELF e_machine, Mach-O cputype
  uint32_t Subtype;  // Mach-O cpusubtype
  uint32_t Bits;
  bool BigEndian;
  uint32_t ElfBase;  // ELF flags always set
  // ELF flags of each float ABI; kNotOffered where the machine has none.
  uint32_t Soft, Single, Hard;
  FloatMark Mark;  // how a chosen float ABI is shown besides the flags
  GnuProperty Property;
  uint32_t MinimumOs;
  bool LeadingUnderscore;
  SizeSymbolUse SizeSymbol;
  MasmWords Masm;
  const char* NasmFormat;
};

using F = ObjectFormat;
using P = GnuProperty;
using M = MasmWords;
constexpr SizeSymbolUse kSize = SizeSymbolUse::ByDefault;
constexpr uint32_t kNo = kNotOffered;
constexpr FloatMark kNoMark = FloatMark::None;

// Format, machine, number and subtype, bits, big-endian, ELF flags: always
// and for the soft, single and hard float ABIs, how a float ABI is marked;
// ELF property note, Mach-O minimum OS, leading '_', size symbol, MASM words,
// NASM format.
constexpr MachineFacts kMachines[] = {
    {F::Coff, "i386", IMAGE_FILE_MACHINE_I386, 0, 32, false, 0, kNo, kNo, kNo, kNoMark, P::None, 0,
     true, SizeSymbolUse::OnRequest, M::I386, "win32"},
    {F::Coff, "x86_64", IMAGE_FILE_MACHINE_AMD64, 0, 64, false, 0, kNo, kNo, kNo, kNoMark, P::None,
     0, false, kSize, M::X86_64, "win64"},
    {F::Coff, "aarch64", IMAGE_FILE_MACHINE_ARM64, 0, 64, false, 0, kNo, kNo, kNo, kNoMark, P::None,
     0, false, kSize, M::None, nullptr},
    {F::Elf, "x86_64", EM_X86_64, 0, 64, false, 0, kNo, kNo, kNo, kNoMark, P::X86Features, 0, false,
     kSize, M::None, "elf64"},
    {F::Elf, "i386", EM_386, 0, 32, false, 0, kNo, kNo, kNo, kNoMark, P::X86Features, 0, false,
     kSize, M::None, "elf32"},
    {F::Elf, "aarch64", EM_AARCH64, 0, 64, false, 0, kNo, kNo, kNo, kNoMark, P::AArch64Features, 0,
     false, kSize, M::None, nullptr},
    // ARM EABI 5: soft-float objects carry no float flag (as compilers write
    // them), hard-float ones the VFP-arguments flag of arm-linux-gnueabihf;
    // linkers compare the build attributes.
    {F::Elf, "arm", EM_ARM, 0, 32, false, EF_ARM_EABI_VER5, 0, kNo, EF_ARM_ABI_FLOAT_HARD,
     FloatMark::ArmAttributes, P::None, 0, false, kSize, M::None, nullptr},
    {F::Elf, "riscv64", EM_RISCV, 0, 64, false, 0, 0, EF_RISCV_FLOAT_ABI_SINGLE,
     EF_RISCV_FLOAT_ABI_DOUBLE, FloatMark::CodeSection, P::None, 0, false, kSize, M::None, nullptr},
    {F::Elf, "riscv32", EM_RISCV, 0, 32, false, 0, 0, EF_RISCV_FLOAT_ABI_SINGLE,
     EF_RISCV_FLOAT_ABI_DOUBLE, FloatMark::CodeSection, P::None, 0, false, kSize, M::None, nullptr},
    {F::Elf, "powerpc64le", EM_PPC64, 0, 64, false, EF_PPC64_ABI_V2, kNo, kNo, kNo, kNoMark,
     P::None, 0, false, kSize, M::None, nullptr},
    {F::Elf, "powerpc64", EM_PPC64, 0, 64, true, 0, kNo, kNo, kNo, kNoMark, P::None, 0, false,
     kSize, M::None, nullptr},
    {F::Elf, "s390x", EM_S390, 0, 64, true, 0, kNo, kNo, kNo, kNoMark, P::None, 0, false, kSize,
     M::None, nullptr},
    {F::Elf, "mips64el", EM_MIPS, 0, 64, false, EF_MIPS_ARCH_3 | kMipsCode, kNo, kNo, kNo, kNoMark,
     P::None, 0, false, kSize, M::None, nullptr},
    {F::Elf, "powerpc", EM_PPC, 0, 32, true, 0, kNo, kNo, kNo, kNoMark, P::None, 0, false, kSize,
     M::None, nullptr},
    {F::Elf, "mips", EM_MIPS, 0, 32, true, EF_MIPS_ARCH_1 | EF_MIPS_ABI_O32 | kMipsCode, kNo, kNo,
     kNo, kNoMark, P::None, 0, false, kSize, M::None, nullptr},
    {F::MachO, "x86_64", CPU_TYPE_X86_64, CPU_SUBTYPE_X86_64_ALL, 64, false, 0, kNo, kNo, kNo,
     kNoMark, P::None, kMacOs10_4, true, kSize, M::None, "macho64"},
    {F::MachO, "aarch64", CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, 64, false, 0, kNo, kNo, kNo,
     kNoMark, P::None, kMacOs11_0, true, kSize, M::None, nullptr},
    {F::Wasm, "wasm32", 0, 0, 32, false, 0, kNo, kNo, kNo, kNoMark, P::None, 0, false,
     SizeSymbolUse::Never, M::None, nullptr},
};

// One line of cmake/quillbyte-targets.txt, as the build turns it into words.
struct ListedTarget {
  const char* Name;
  const char* Format;
  const char* Machine;
  const char* Suffix;
  const char* SafeSeh;
  const char* Outputs;
  const char* Float;
  const char* Shown;
};
constexpr ListedTarget kListedTargets[] = {
#include "listed_targets.inc"
};
constexpr int kTargetCount = sizeof kListedTargets / sizeof kListedTargets[0];

constexpr const char* FormatText(ObjectFormat format) {
  switch (format) {
    case ObjectFormat::Coff:
      return "coff";
    case ObjectFormat::Elf:
      return "elf";
    case ObjectFormat::MachO:
      return "macho";
    case ObjectFormat::Wasm:
      return "wasm";
  }
  return "?";
}

constexpr bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Not constexpr: a word of the target list that the program does not know
// stops the build where the table below is made, naming this function.
const char* UnknownWordInTheTargetList(const char* word) { return word; }

constexpr ObjectFormat FormatOf(const char* word) {
  for (ObjectFormat format : {F::Coff, F::Elf, F::MachO, F::Wasm}) {
    if (SameText(word, FormatText(format))) return format;
  }
  return UnknownWordInTheTargetList(word), F::Coff;
}

constexpr const MachineFacts& MachineOf(const ListedTarget& listed) {
  for (const MachineFacts& machine : kMachines) {
    if (machine.Format == FormatOf(listed.Format) && SameText(machine.Name, listed.Machine)) {
      return machine;
    }
  }
  return UnknownWordInTheTargetList(listed.Machine), kMachines[0];
}

constexpr bool YesOrNo(const char* word) {
  return SameText(word, "yes")  ? true
         : SameText(word, "no") ? false
                                : (UnknownWordInTheTargetList(word), false);
}

// Where the comma-separated list goes on after its first word if that is the
// word (its end, or past the comma), or null.
constexpr const char* AfterWord(const char* list, const char* word) {
  while (*word != '\0' && *list == *word) {
    ++list;
    ++word;
  }
  if (*word != '\0' || (*list != '\0' && *list != ',')) return nullptr;
  return *list == ',' ? list + 1 : list;
}

constexpr const char* NextWord(const char* list) {
  while (*list != '\0' && *list++ != ',') {
  }
  return list;
}

// Whether the comma-separated list names the word; "-" is the empty list.
constexpr bool Lists(const char* list, const char* word) {
  for (const char* at = list; *at != '\0'; at = NextWord(at)) {
    if (AfterWord(at, word) != nullptr) return true;
  }
  return false;
}

// Whether every word of the list is one of the words; one that is not stops
// the build.
constexpr bool OnlyWords(const char* list, std::initializer_list<const char*> words) {
  if (SameText(list, "-")) return true;
  for (const char* at = list; *at != '\0'; at = NextWord(at)) {
    bool known = false;
    for (const char* word : words) known = known || AfterWord(at, word) != nullptr;
    if (!known) return UnknownWordInTheTargetList(at), false;
  }
  return true;
}

constexpr const char* kFloatWords[] = {"soft", "single", "hard"};

// The ELF flags of a float ABI the target offers; one the machine has no
// flags for stops the build.
constexpr uint32_t FloatFlags(const ListedTarget& listed, const MachineFacts& machine, int abi) {
  if (!Lists(listed.Float, kFloatWords[abi])) return kNotOffered;
  const uint32_t flags = abi == 0 ? machine.Soft : abi == 1 ? machine.Single : machine.Hard;
  return flags != kNotOffered ? flags : (UnknownWordInTheTargetList(kFloatWords[abi]), flags);
}

// The first float ABI listed is the default.
constexpr FloatAbi DefaultFloat(const char* list) {
  return AfterWord(list, "single") != nullptr ? FloatAbi::Single
         : AfterWord(list, "hard") != nullptr ? FloatAbi::Hard
                                              : FloatAbi::Soft;
}

constexpr ElfFlags FlagsOf(const ListedTarget& listed, const MachineFacts& machine) {
  const bool choice = !SameText(listed.Float, "-") &&
                      OnlyWords(listed.Float, {kFloatWords[0], kFloatWords[1], kFloatWords[2]});
  if (!choice) return {machine.ElfBase, false, FloatAbi::Soft, kNo, kNo, kNo, FloatMark::None};
  return {machine.ElfBase,
          true,
          DefaultFloat(listed.Float),
          FloatFlags(listed, machine, 0),
          FloatFlags(listed, machine, 1),
          FloatFlags(listed, machine, 2),
          machine.Mark};
}

constexpr TargetInfo TargetFrom(const ListedTarget& listed) {
  const MachineFacts& machine = MachineOf(listed);
  return {listed.Name,
          machine.Format,
          machine.Name,
          machine.Code,
          machine.Subtype,
          machine.Bits,
          machine.BigEndian,
          FlagsOf(listed, machine),
          machine.Property,
          machine.MinimumOs,
          machine.LeadingUnderscore,
          listed.Suffix,
          OnlyWords(listed.Outputs, {"masm", "header"}) && Lists(listed.Outputs, "masm"),
          Lists(listed.Outputs, "header"),
          machine.SizeSymbol,
          YesOrNo(listed.SafeSeh),
          machine.Masm,
          machine.NasmFormat,
          SameText(listed.Shown, "-") ? nullptr : listed.Shown};
}

template <size_t... I>
constexpr std::array<TargetInfo, sizeof...(I)> TargetsFrom(std::index_sequence<I...>) {
  return {{TargetFrom(kListedTargets[I])...}};
}
constexpr std::array<TargetInfo, kTargetCount> kTargets =
    TargetsFrom(std::make_index_sequence<kTargetCount>());

bool IsTableAlignment(uint32_t bytes) {
  for (const Alignment& entry : kAlignments) {
    if (entry.Bytes == bytes) return true;
  }
  for (const Alignment& entry : kPageAlignments) {
    if (entry.Bytes == bytes) return true;
  }
  return false;
}

// "alignment 16384 is more than COFF objects can declare; ..." for an
// alignment of the lists that the target's format cannot declare.
std::string TooLargeAlignment(uint32_t bytes, const TargetInfo& target) {
  return "alignment " + std::to_string(bytes) + " is more than " +
         (target.Format == ObjectFormat::Coff ? std::string("COFF") : FormatText(target.Format)) +
         " objects can declare; the largest is " + std::to_string(LargestAlignment(target));
}

// A section name that linkers or loaders give a meaning of their own: the
// name itself and, for Family, every name it starts followed by '.' or '$'
// (how linkers group sections: ".init_array.00100", ".CRT$XCU"); for Prefix
// every name it starts.
enum class Match { Family, Prefix };
struct ReservedName {
  const char* Name;
  Match How;
  const char* Why;
};

constexpr const char* kStartup = "the loader runs the functions it lists";
constexpr const char* kThreads = "it holds thread-local data, one copy for each thread";
constexpr const char* kZeros = "the linker makes it zero-filled space, without the bytes";
constexpr const char* kUnwind = "the linker reads it as unwinding tables";
constexpr const char* kLinkerTable = "the linker or loader builds it";
constexpr const char* kNotLoaded =
    "it is debugging, note or tool data, which is not loaded or is stripped";
constexpr const char* kMachine = "it holds the machine's own tables";

constexpr ReservedName kElfReserved[] = {
    {".init_array", Match::Family, kStartup},
    {".fini_array", Match::Family, kStartup},
    {".preinit_array", Match::Family, kStartup},
    {".ctors", Match::Family, kStartup},
    {".dtors", Match::Family, kStartup},
    {".init", Match::Family, kStartup},
    {".fini", Match::Family, kStartup},
    {".tdata", Match::Family, kThreads},
    {".tbss", Match::Family, kThreads},
    {".bss", Match::Family, kZeros},
    {".sbss", Match::Family, kZeros},
    {".eh_frame", Match::Family, kUnwind},
    {".eh_frame_hdr", Match::Family, kUnwind},
    {".gcc_except_table", Match::Family, kUnwind},
    {".ARM.exidx", Match::Family, kUnwind},
    {".ARM.extab", Match::Family, kUnwind},
    {".got", Match::Family, kLinkerTable},
    {".plt", Match::Family, kLinkerTable},
    {".dynamic", Match::Family, kLinkerTable},
    {".dynsym", Match::Family, kLinkerTable},
    {".dynstr", Match::Family, kLinkerTable},
    {".interp", Match::Family, kLinkerTable},
    {".hash", Match::Family, kLinkerTable},
    {".gnu.hash", Match::Family, kLinkerTable},
    {".rel", Match::Family, kLinkerTable},
    {".rela", Match::Family, kLinkerTable},
    {".relr", Match::Family, kLinkerTable},
    {".group", Match::Family, kLinkerTable},
    {".symtab_shndx", Match::Family, kLinkerTable},
    {".gnu.linkonce", Match::Family, "the linker keeps one section of that name from all objects"},
    {".gnu.warning", Match::Family, "the linker prints its bytes as a warning"},
    {".gnu.lto_", Match::Prefix, "the linker reads it as compiler code"},
    {".llvm", Match::Prefix, kLinkerTable},
    {".note", Match::Family, kNotLoaded},
    {".debug", Match::Prefix, kNotLoaded},
    {".zdebug", Match::Prefix, kNotLoaded},
    {".stab", Match::Prefix, kNotLoaded},
    {".comment", Match::Family, kNotLoaded},
    {".gnu_debuglink", Match::Family, kNotLoaded},
    {".ARM.attributes", Match::Family, kMachine},
    {".riscv.attributes", Match::Family, kMachine},
    {".MIPS.", Match::Prefix, kMachine},
    {".reginfo", Match::Family, kMachine},
    {".toc", Match::Family, kMachine},
    {".opd", Match::Family, kMachine},
};

constexpr ReservedName kCoffReserved[] = {
    {".CRT", Match::Family,
     "the C runtime runs the functions it lists or reads its thread-local data"},
    {".ctors", Match::Family, kStartup},
    {".dtors", Match::Family, kStartup},
    {".tls", Match::Family, kThreads},
    {".bss", Match::Family, kZeros},
    {".idata", Match::Family, "it holds the import tables"},
    {".edata", Match::Family, "it holds the export table"},
    {".reloc", Match::Family, "it holds the base relocations"},
    {".rsrc", Match::Family, "it holds the resources"},
    {".pdata", Match::Family, kUnwind},
    {".xdata", Match::Family, kUnwind},
    {".eh_frame", Match::Family, kUnwind},
    {".sxdata", Match::Family, kLinkerTable},
    {".gfids", Match::Family, kLinkerTable},
    {".giats", Match::Family, kLinkerTable},
    {".gljmp", Match::Family, kLinkerTable},
    {".gehcont", Match::Family, kLinkerTable},
    {".00cfg", Match::Family, kLinkerTable},
    {".debug", Match::Prefix, kNotLoaded},
    {".llvm", Match::Prefix, kLinkerTable},
};

constexpr ReservedName kMachOReserved[] = {
    {"__DATA,__mod_init_func", Match::Family, kStartup},
    {"__DATA,__mod_term_func", Match::Family, kStartup},
    {"__DATA_CONST,__mod_init_func", Match::Family, kStartup},
    {"__DATA_CONST,__mod_term_func", Match::Family, kStartup},
    {"__TEXT,__init_offsets", Match::Family, kStartup},
    {"__DATA,__thread_vars", Match::Family, kThreads},
    {"__DATA,__thread_data", Match::Family, kThreads},
    {"__DATA,__thread_bss", Match::Family, kThreads},
    {"__DATA,__thread_ptrs", Match::Family, kThreads},
    {"__DATA,__bss", Match::Family, kZeros},
    {"__DATA,__common", Match::Family, kZeros},
    {"__TEXT,__eh_frame", Match::Family, kUnwind},
    {"__TEXT,__unwind_info", Match::Family, kUnwind},
    {"__LD,", Match::Prefix, kUnwind},
    {"__DATA,__got", Match::Family, kLinkerTable},
    {"__DATA_CONST,__got", Match::Family, kLinkerTable},
    {"__DATA,__la_symbol_ptr", Match::Family, kLinkerTable},
    {"__DATA,__nl_symbol_ptr", Match::Family, kLinkerTable},
    {"__TEXT,__stubs", Match::Family, kLinkerTable},
    {"__TEXT,__stub_helper", Match::Family, kLinkerTable},
    {"__TEXT,__cstring", Match::Family, "the linker merges C strings there"},
    {"__TEXT,__literal", Match::Prefix, "the linker merges constants there"},
    {"__DATA,__cfstring", Match::Family, "the linker merges constant strings there"},
    {"__DATA,__objc_", Match::Prefix, "the Objective-C runtime reads it"},
    {"__DATA_CONST,__objc_", Match::Prefix, "the Objective-C runtime reads it"},
    {"__OBJC,", Match::Prefix, "the Objective-C runtime reads it"},
    {"__TEXT,__swift", Match::Prefix, "the Swift runtime reads it"},
    {"__LINKEDIT,", Match::Prefix, kLinkerTable},
    {"__PAGEZERO,", Match::Prefix, kLinkerTable},
    {"__IMPORT,", Match::Prefix, kLinkerTable},
    {"__DWARF,", Match::Prefix, kNotLoaded},
};

// wasm-ld reads these segment names.
constexpr ReservedName kWasmReserved[] = {
    {".tdata", Match::Family, kThreads},
    {".tbss", Match::Family, kThreads},
    {".bss", Match::Family, kZeros},
};

template <size_t N>
const char* ReservedWhy(const ReservedName (&table)[N], const std::string& name) {
  for (const ReservedName& entry : table) {
    const size_t length = std::char_traits<char>::length(entry.Name);
    if (name.compare(0, length, entry.Name) != 0) continue;
    if (entry.How == Match::Prefix || name.size() == length || name[length] == '.' ||
        name[length] == '$') {
      return entry.Why;
    }
  }
  return nullptr;
}

const char* ReservedSectionWhy(ObjectFormat format, const std::string& name) {
  switch (format) {
    case ObjectFormat::Coff:
      return ReservedWhy(kCoffReserved, name);
    case ObjectFormat::Elf:
      return ReservedWhy(kElfReserved, name);
    case ObjectFormat::MachO:
      return ReservedWhy(kMachOReserved, name);
    case ObjectFormat::Wasm:
      return ReservedWhy(kWasmReserved, name);
  }
  return nullptr;
}

// A section name that says its data is read-only. Its data is made so even
// without -r: a writable one makes GNU ld turn the program's whole .rodata
// writable (and drop its RELRO segment), and the COFF linkers its .rdata.
bool NameSaysReadOnly(ObjectFormat format, const std::string& name) {
  const auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  switch (format) {
    case ObjectFormat::Coff:
    case ObjectFormat::Elf:
      return starts(".rodata") || starts(".rdata");
    case ObjectFormat::MachO:
      return starts("__TEXT,");
    case ObjectFormat::Wasm:
      return false;  // WebAssembly memory is writable throughout
  }
  return false;
}

// Why the format cannot take the section name, or the empty text.
std::string SectionNameProblem(ObjectFormat format, const std::string& name) {
  if (HoldsControlCharacter(name)) return "holds a control character";
  if (const char* why = ReservedSectionWhy(format, name)) {
    return std::string("is reserved: ") + why;
  }
  switch (format) {
    case ObjectFormat::Coff:
      // A name that starts with '/' stands for one in the string table.
      if (name[0] == '/') return "starts with '/', which COFF reads as a string table offset";
      if (name == ".drectve") return "is the section of linker directives";
      return std::string();
    case ObjectFormat::Elf:
      for (const char* own :
           {".symtab", ".strtab", ".shstrtab", ".note.GNU-stack", ".note.gnu.property"}) {
        if (name == own) return "is a section every module holds for other things";
      }
      return std::string();
    case ObjectFormat::MachO: {
      const std::string::size_type comma = name.find(',');
      if (comma == std::string::npos || name.find(',', comma + 1) != std::string::npos) {
        return "is not SEGMENT,section (for example __DATA,__assets)";
      }
      if (comma == 0 || comma + 1 == name.size() || comma > 16 || name.size() - comma - 1 > 16) {
        return "needs a segment and a section name of 1 to 16 bytes each";
      }
      return std::string();
    }
    case ObjectFormat::Wasm:
      if (!IsUtf8(name)) return "is not UTF-8 text, as WebAssembly names must be";
      return std::string();
  }
  return "cannot be given for this format";
}

}  // namespace

const TargetInfo* Targets(int& count) {
  count = kTargetCount;
  return kTargets.data();
}

const TargetInfo& DefaultTarget() { return kTargets[0]; }

const TargetInfo* FindTarget(const std::string& name) {
  for (const TargetInfo& target : kTargets) {
    if (name == target.Name) return &target;
  }
  return nullptr;
}

std::string TargetNames() {
  std::string names;
  for (const TargetInfo& target : kTargets) {
    if (!names.empty()) names += ", ";
    names += target.Name;
  }
  return names;
}

std::optional<FloatAbi> FindFloatAbi(const std::string& text) {
  if (text == "soft") return FloatAbi::Soft;
  if (text == "single") return FloatAbi::Single;
  if (text == "hard") return FloatAbi::Hard;
  return std::nullopt;
}

const char* FormatName(ObjectFormat format) { return FormatText(format); }

uint32_t LargestAlignment(const TargetInfo& target) {
  // COFF section flags have no alignment above IMAGE_SCN_ALIGN_8192BYTES.
  return target.Format == ObjectFormat::Coff ? 8192 : kLargestAlignment;
}

std::string AlignmentProblem(const std::string& text, const TargetInfo& target) {
  const Alignment* entry = FindAnyAlignment(text);
  if (entry == nullptr) {
    return "alignment " + QuotedShown(text) + " is not one of " +
           AlignmentList(LargestAlignment(target));
  }
  if (entry->Bytes > LargestAlignment(target)) return TooLargeAlignment(entry->Bytes, target);
  return std::string();
}

std::string SymbolNameFor(const TargetInfo& target, const std::string& labelName) {
  return target.LeadingUnderscore ? "_" + labelName : labelName;
}

bool DefinesSizeSymbol(const ObjectOptions& options) {
  const TargetInfo& target = options.Target != nullptr ? *options.Target : DefaultTarget();
  switch (target.SizeSymbol) {
    case SizeSymbolUse::ByDefault:
      return options.SizeSymbol.value_or(true);
    case SizeSymbolUse::OnRequest:
      return options.SizeSymbol.value_or(false);
    case SizeSymbolUse::Never:
      return false;
  }
  return false;
}

uint32_t ElfFlagsFor(const ObjectOptions& options) {
  const ElfFlags& flags = options.Target->Flags;
  if (!flags.FloatChoice) return flags.Base;
  switch (options.Float.value_or(flags.DefaultFloat)) {
    case FloatAbi::Soft:
      return flags.Base | flags.Soft;
    case FloatAbi::Single:
      return flags.Base | flags.Single;
    case FloatAbi::Hard:
      return flags.Base | flags.Hard;
  }
  return flags.Base;
}

std::unique_ptr<ObjectWriter> MakeObjectWriter(const ObjectOptions& options, std::string& why) {
  ObjectOptions checked = options;
  if (checked.Target == nullptr) checked.Target = &DefaultTarget();
  const TargetInfo& target = *checked.Target;
  if (FindTarget(target.Name) != &target) {
    why = "the target is not one of " + TargetNames();
    return nullptr;
  }
  if (!IsTableAlignment(checked.Alignment)) {
    why = "alignment " + std::to_string(checked.Alignment) + " is not one of " +
          AlignmentList(LargestAlignment(target));
    return nullptr;
  }
  if (checked.Alignment > LargestAlignment(target)) {
    why = TooLargeAlignment(checked.Alignment, target);
    return nullptr;
  }
  if (checked.SafeSeh && !target.SafeSehOffered) {
    why = std::string("SafeSEH marking (@feat.00) is for i386-windows objects only, not for ") +
          target.Name;
    return nullptr;
  }
  if (checked.SizeSymbol.value_or(false) && target.SizeSymbol == SizeSymbolUse::Never) {
    why = std::string("no LABEL_size symbol can be defined for ") + target.Name +
          ": its modules hold the data's segment alone; the C header's LABEL_size and LABEL_end - "
          "LABEL give the byte count";
    return nullptr;
  }
  if (checked.Float) {
    const ElfFlags& flags = target.Flags;
    const uint32_t chosen = *checked.Float == FloatAbi::Soft     ? flags.Soft
                            : *checked.Float == FloatAbi::Single ? flags.Single
                                                                 : flags.Hard;
    if (!flags.FloatChoice) {
      why = std::string("a float ABI can be chosen for ARM and RISC-V ELF targets only, not for ") +
            target.Name;
      return nullptr;
    }
    if (chosen == kNotOffered) {
      why =
          std::string("the single-precision float ABI is a RISC-V one, not one of ") + target.Name;
      return nullptr;
    }
  }
  if (!checked.SectionName.empty()) {
    const std::string problem = SectionNameProblem(target.Format, checked.SectionName);
    if (!problem.empty()) {
      why = "the section name " + QuotedShown(checked.SectionName) + " " + problem;
      return nullptr;
    }
    if (NameSaysReadOnly(target.Format, checked.SectionName)) checked.ReadOnly = true;
  }
  if (target.Format == ObjectFormat::Wasm && !IsUtf8(checked.LabelName)) {
    why = "the label is not UTF-8 text, and WebAssembly names must be";
    return nullptr;
  }
  switch (target.Format) {
    case ObjectFormat::Coff:
      return MakeCoffWriter(checked);
    case ObjectFormat::Elf:
      return MakeElfWriter(checked);
    case ObjectFormat::MachO:
      return MakeMachOWriter(checked);
    case ObjectFormat::Wasm:
      return MakeWasmWriter(checked);
  }
  why = "no writer for the target's object format";
  return nullptr;
}

}  // namespace quillbyte
