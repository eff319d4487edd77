// Object file formats and targets: one layout-then-emit writer per format
// (COFF, ELF, Mach-O, WebAssembly) behind one small interface. A module is
// Head() + the data + Tail(); the head's length never depends on the data's
// size, so the data can be streamed in behind a placeholder head and the real
// head written over it once the byte count is known.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "alignment.h"

namespace quillbyte {

enum class ObjectFormat { Coff, Elf, MachO, Wasm };

// The float ABI an ELF module declares where linkers refuse to mix them.
enum class FloatAbi {
  Soft,    // no floating-point registers in calls: ARM EABI soft/softfp, RISC-V ilp32/lp64
  Single,  // RISC-V ilp32f/lp64f
  Hard,    // ARM hard-float (VFP registers), RISC-V ilp32d/lp64d
};

// What an ELF module carries besides its header flags so that linkers see
// its float ABI and refuse to mix it with another.
enum class FloatMark {
  None,
  ArmAttributes,  // .ARM.attributes: ARM linkers read the float ABI there, not in the flags
  CodeSection,    // an empty .text: GNU ld compares the RISC-V flags of objects with code only
};

// The ELF header flags of a target, and those of each float ABI it offers.
struct ElfFlags {
  uint32_t Base;                // always set
  bool FloatChoice;             // --float-abi applies
  FloatAbi DefaultFloat;        // when none is chosen (only with FloatChoice)
  uint32_t Soft, Single, Hard;  // added for each float ABI; kNotOffered where there is none
  FloatMark Mark;               // how the float ABI is shown besides the flags
};
constexpr uint32_t kNotOffered = 0xFFFFFFFFu;

// The security marks a program linked from ELF objects keeps only when every
// object carries them (.note.gnu.property).
enum class GnuProperty { None, X86Features, AArch64Features };

// Whether a module defines LABEL_size, the absolute symbol of the byte count.
enum class SizeSymbolUse {
  ByDefault,  // unless asked not to
  OnRequest,  // only when asked for: modules stay as they have always been
  Never,      // the format's linker has no absolute symbols
};

// The words of a MASM-syntax assembler for the target that cannot be symbols.
enum class MasmWords { None, I386, X86_64 };

// One machine and operating system an object can be written for: every fact
// a writer, the texts beside a module or the command line needs about it.
struct TargetInfo {
  const char* Name;  // as the command line spells it: "i386-windows"
  ObjectFormat Format;
  const char* MachineName;    // as --list-targets shows it: "i386", "powerpc64", ...
  uint32_t MachineCode;       // COFF Machine, ELF e_machine, Mach-O cputype; 0 for WebAssembly
  uint32_t MachineSubtype;    // Mach-O cpusubtype; 0 elsewhere
  uint32_t Bits;              // 32 or 64: the ELF class, the size of an address
  bool BigEndian;             // ELF data encoding
  ElfFlags Flags;             // ELF e_flags; all zero elsewhere
  GnuProperty Property;       // ELF: the features a data-only module supports
  uint32_t MinimumOs;         // Mach-O: the first macOS of the machine, xxxx.yy.zz; else 0
  bool LeadingUnderscore;     // C compilers of the target put '_' before names
  const char* ModuleSuffix;   // ".obj" or ".o"
  bool MasmIncludeByDefault;  // a MASM include is written unless asked not to
  bool CHeaderByDefault;      // a C header is written beside the module
  SizeSymbolUse SizeSymbol;   // when LABEL_size is defined
  bool SafeSehOffered;        // --safeseh applies (@feat.00)
  MasmWords Masm;             // the reserved words a MASM include's names must avoid
  const char* NasmFormat;     // nasm -f for the target; null: NASM cannot assemble for it
  const char* Shown;          // as the window lists it: "x64 Windows"; null: not offered there
};

// The targets, in the order of cmake/quillbyte-targets.txt (the default,
// i386-windows, first), with what that list says of each.
const TargetInfo* Targets(int& count);
const TargetInfo& DefaultTarget();
// The target of that name, or null.
const TargetInfo* FindTarget(const std::string& name);
// "i386-windows, x86_64-windows, ..." for messages and the usage text.
std::string TargetNames();
// The float ABI spelt so ("soft", "single", "hard"), or none.
std::optional<FloatAbi> FindFloatAbi(const std::string& text);
// "soft, single, hard", for messages.
constexpr const char* kFloatAbiNames = "soft, single, hard";
// "coff", "elf", "macho", "wasm": the format as --list-targets shows it.
const char* FormatName(ObjectFormat format);
// The largest data alignment the target's modules can declare: 8192 for
// COFF, 65536 for the other formats.
uint32_t LargestAlignment(const TargetInfo& target);
// Why an alignment spelt so (a text of kAlignments or kPageAlignments) cannot
// be asked for the target, as a whole sentence; or the empty text.
std::string AlignmentProblem(const std::string& text, const TargetInfo& target);

// What one module holds besides the data.
struct ObjectOptions {
  const TargetInfo* Target = nullptr;  // null: the default target
  std::string LabelName;               // as the user names it, undecorated
  // A power of two from 1 to LargestAlignment().
  uint32_t Alignment = kDefaultAlignment.Bytes;
  bool ReadOnly = false;           // read-only data section
  bool ZeroTerminate = false;      // one zero byte after the data, not counted
  bool EndSymbol = false;          // also LabelName + "_end", one past the last byte
  bool SafeSeh = false;            // i386-windows: @feat.00 = 1
  bool Hidden = false;             // the symbols stay inside the program or library
                                   // linked from the module: never exported from it
  std::optional<bool> SizeSymbol;  // LabelName + "_size", absolute, the byte count;
                                   // unset: the target's default
  std::optional<FloatAbi> Float;   // ELF targets that offer a choice; unset: their default
  std::string SectionName;         // the data's section; empty: the format's own
                                   // (Mach-O: "SEGMENT,section"); a name that
                                   // says read-only (.rodata*, .rdata*,
                                   // __TEXT,*) makes the data read-only
};

// The symbol as the object spells it: the label, decorated as the target's C
// compilers expect.
std::string SymbolNameFor(const TargetInfo& target, const std::string& labelName);

// Whether a module for the options defines LABEL_size.
bool DefinesSizeSymbol(const ObjectOptions& options);

class ObjectWriter {
 public:
  virtual ~ObjectWriter() = default;
  // The bytes before the data; as long for every data size.
  virtual std::string Head(uint32_t dataSize) const = 0;
  // The bytes after the data: terminator, padding, symbols, strings, ...
  virtual std::string Tail(uint32_t dataSize) const = 0;
  // The largest data size whose module the format can still describe.
  virtual uint32_t MaxDataSize() const = 0;
};

// A writer for the options, or null (with why) when they do not go together,
// e.g. SafeSeh for a target other than i386-windows.
std::unique_ptr<ObjectWriter> MakeObjectWriter(const ObjectOptions& options, std::string& why);

}  // namespace quillbyte
