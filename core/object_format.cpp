// The targets an object can be written for, and the choice of writer.
#include "object_format.h"

#include "alignment.h"
#include "file_io.h"
#include "object_writers.h"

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

// Versions as X.Y.Z in nibbles xxxx.yy.zz: the first macOS each machine ran.
constexpr uint32_t kMacOs10_13 = 0x000A0D00;
constexpr uint32_t kMacOs11_0 = 0x000B0000;

constexpr ElfFlags kNoElfFlags{0, false, FloatAbi::Soft, kNotOffered, kNotOffered, kNotOffered};
constexpr ElfFlags Plain(uint32_t base) {
  return {base, false, FloatAbi::Soft, kNotOffered, kNotOffered, kNotOffered};
}
// ARM EABI 5: soft-float objects carry no float flag (as compilers write them),
// hard-float ones the VFP-arguments flag of arm-linux-gnueabihf.
constexpr ElfFlags Arm(FloatAbi byDefault) {
  return {EF_ARM_EABI_VER5, true, byDefault, 0, kNotOffered, EF_ARM_ABI_FLOAT_HARD};
}
constexpr ElfFlags RiscV(FloatAbi byDefault) {
  return {0, true, byDefault, 0, EF_RISCV_FLOAT_ABI_SINGLE, EF_RISCV_FLOAT_ABI_DOUBLE};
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
     kNoElfFlags, P::None, kMacOs10_13, true, ".o", false, true, kSize, false, M::None, "macho64"},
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
  return false;
}

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Well-formed UTF-8: no stray or overlong sequences, no surrogates, nothing
// past U+10FFFF.
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Why the format cannot take the section name, or the empty text.
std::string SectionNameProblem(ObjectFormat format, const std::string& name) {
  if (HasControlCharacter(name)) return "holds a control character";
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
    why = "alignment " + std::to_string(checked.Alignment) + " is not one of " + AlignmentList();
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
