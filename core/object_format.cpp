// The targets an object can be written for, and the choice of writer.
#include "object_format.h"

#include <string>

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

constexpr ElfFlags kNoElfFlags{0,           false,       FloatAbi::Soft, kNotOffered,
                               kNotOffered, kNotOffered, FloatMark::None};
constexpr ElfFlags Plain(uint32_t base) {
  return {base, false, FloatAbi::Soft, kNotOffered, kNotOffered, kNotOffered, FloatMark::None};
}
// ARM EABI 5: soft-float objects carry no float flag (as compilers write them),
// hard-float ones the VFP-arguments flag of arm-linux-gnueabihf; linkers
// compare the build attributes.
constexpr ElfFlags Arm(FloatAbi byDefault) {
  return {EF_ARM_EABI_VER5,        true, byDefault, 0, kNotOffered, EF_ARM_ABI_FLOAT_HARD,
          FloatMark::ArmAttributes};
}
constexpr ElfFlags RiscV(FloatAbi byDefault) {
  return {0,
          true,
          byDefault,
          0,
          EF_RISCV_FLOAT_ABI_SINGLE,
          EF_RISCV_FLOAT_ABI_DOUBLE,
          FloatMark::CodeSection};
}

using F = ObjectFormat;
using P = GnuProperty;
using M = MasmWords;
constexpr SizeSymbolUse kSize = SizeSymbolUse::ByDefault;

// Name, format, machine name, machine number and subtype, bits, big-endian,
// ELF flags, ELF property note, Mach-O minimum OS, leading '_', module suffix,
// MASM include, C header, size symbol, SafeSEH, MASM words, NASM format.
constexpr TargetInfo kTargets[] = {
    {"i386-windows", F::Coff, "i386", IMAGE_FILE_MACHINE_I386, 0, 32, false, kNoElfFlags, P::None,
     0, true, ".obj", true, false, SizeSymbolUse::OnRequest, true, M::I386, "win32"},
    {"x86_64-windows", F::Coff, "x86_64", IMAGE_FILE_MACHINE_AMD64, 0, 64, false, kNoElfFlags,
     P::None, 0, false, ".obj", true, false, kSize, false, M::X86_64, "win64"},
    {"aarch64-windows", F::Coff, "aarch64", IMAGE_FILE_MACHINE_ARM64, 0, 64, false, kNoElfFlags,
     P::None, 0, false, ".obj", false, false, kSize, false, M::None, nullptr},
    {"x86_64-linux", F::Elf, "x86_64", EM_X86_64, 0, 64, false, Plain(0), P::X86Features, 0, false,
     ".o", false, true, kSize, false, M::None, "elf64"},
    {"i386-linux", F::Elf, "i386", EM_386, 0, 32, false, Plain(0), P::X86Features, 0, false, ".o",
     false, true, kSize, false, M::None, "elf32"},
    {"aarch64-linux", F::Elf, "aarch64", EM_AARCH64, 0, 64, false, Plain(0), P::AArch64Features, 0,
     false, ".o", false, true, kSize, false, M::None, nullptr},
    {"arm-linux", F::Elf, "arm", EM_ARM, 0, 32, false, Arm(FloatAbi::Hard), P::None, 0, false, ".o",
     false, true, kSize, false, M::None, nullptr},
    {"riscv64-linux", F::Elf, "riscv64", EM_RISCV, 0, 64, false, RiscV(FloatAbi::Hard), P::None, 0,
     false, ".o", false, true, kSize, false, M::None, nullptr},
    {"ppc64le-linux", F::Elf, "powerpc64le", EM_PPC64, 0, 64, false, Plain(EF_PPC64_ABI_V2),
     P::None, 0, false, ".o", false, true, kSize, false, M::None, nullptr},
    {"ppc64-linux", F::Elf, "powerpc64", EM_PPC64, 0, 64, true, Plain(0), P::None, 0, false, ".o",
     false, true, kSize, false, M::None, nullptr},
    {"s390x-linux", F::Elf, "s390x", EM_S390, 0, 64, true, Plain(0), P::None, 0, false, ".o", false,
     true, kSize, false, M::None, nullptr},
    {"mips64el-linux", F::Elf, "mips64el", EM_MIPS, 0, 64, false, Plain(EF_MIPS_ARCH_3 | kMipsCode),
     P::None, 0, false, ".o", false, true, kSize, false, M::None, nullptr},
    {"powerpc-linux", F::Elf, "powerpc", EM_PPC, 0, 32, true, Plain(0), P::None, 0, false, ".o",
     false, true, kSize, false, M::None, nullptr},
    {"mips-linux", F::Elf, "mips", EM_MIPS, 0, 32, true,
     Plain(EF_MIPS_ARCH_1 | EF_MIPS_ABI_O32 | kMipsCode), P::None, 0, false, ".o", false, true,
     kSize, false, M::None, nullptr},
    {"arm-none-eabi", F::Elf, "arm", EM_ARM, 0, 32, false, Arm(FloatAbi::Soft), P::None, 0, false,
     ".o", false, true, kSize, false, M::None, nullptr},
    {"riscv32-none-elf", F::Elf, "riscv32", EM_RISCV, 0, 32, false, RiscV(FloatAbi::Soft), P::None,
     0, false, ".o", false, true, kSize, false, M::None, nullptr},
    {"riscv64-none-elf", F::Elf, "riscv64", EM_RISCV, 0, 64, false, RiscV(FloatAbi::Soft), P::None,
     0, false, ".o", false, true, kSize, false, M::None, nullptr},
    {"x86_64-macos", F::MachO, "x86_64", CPU_TYPE_X86_64, CPU_SUBTYPE_X86_64_ALL, 64, false,
     kNoElfFlags, P::None, kMacOs10_4, true, ".o", false, true, kSize, false, M::None, "macho64"},
    {"aarch64-macos", F::MachO, "aarch64", CPU_TYPE_ARM64, CPU_SUBTYPE_ARM64_ALL, 64, false,
     kNoElfFlags, P::None, kMacOs11_0, true, ".o", false, true, kSize, false, M::None, nullptr},
    {"wasm32", F::Wasm, "wasm32", 0, 0, 32, false, kNoElfFlags, P::None, 0, false, ".o", false,
     true, SizeSymbolUse::Never, false, M::None, nullptr},
};
constexpr int kTargetCount = sizeof kTargets / sizeof kTargets[0];

// The list in cmake/quillbyte-targets.txt, which the CMake package reads: the
// table above must name the same targets, formats and machines in its order.
struct ListedTarget {
  const char* Name;
  const char* Format;
  const char* Machine;
};
constexpr ListedTarget kListedTargets[] = {
#include "listed_targets.inc"
};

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

constexpr bool TableMatchesList() {
  if (sizeof kListedTargets / sizeof kListedTargets[0] != kTargetCount) return false;
  for (int i = 0; i < kTargetCount; ++i) {
    if (!SameText(kTargets[i].Name, kListedTargets[i].Name) ||
        !SameText(FormatText(kTargets[i].Format), kListedTargets[i].Format) ||
        !SameText(kTargets[i].MachineName, kListedTargets[i].Machine)) {
      return false;
    }
  }
  return true;
}
static_assert(TableMatchesList(),
              "the target table and cmake/quillbyte-targets.txt list different targets");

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
  return kTargets;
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
