// Object file formats and targets: one layout-then-emit writer per format
// (COFF, ELF, Mach-O) behind one small interface. A module is Head() + the
// data + Tail(); the head's length never depends on the data's size, so the
// data can be streamed in behind a placeholder head and the real head written
// over it once the byte count is known.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quillbyte {

enum class ObjectFormat { Coff, Elf, MachO };

// One machine and operating system an object can be written for.
struct TargetInfo {
  const char* Name;           // as the command line spells it: "i386-windows"
  ObjectFormat Format;
  bool LeadingUnderscore;     // C compilers of the target put '_' before names
  const char* ModuleSuffix;   // ".obj" or ".o"
  bool MasmIncludeByDefault;  // a MASM include is written unless asked not to
  bool CHeaderByDefault;      // a C header is written beside the module
};

// The targets, the default (i386-windows) first.
const TargetInfo* Targets(int& count);
const TargetInfo& DefaultTarget();
// The target of that name, or null.
const TargetInfo* FindTarget(const std::string& name);
// "i386-windows, x86_64-windows, ..." for messages and the usage text.
std::string TargetNames();

// What one module holds besides the data.
struct ObjectOptions {
  const TargetInfo* Target = nullptr;  // null: the default target
  std::string LabelName;               // as the user names it, undecorated
  uint32_t Alignment = 4;              // a power of two from 1 to 8192
  bool ReadOnly = false;               // read-only data section
  bool ZeroTerminate = false;          // one zero byte after the data, not counted
  bool EndSymbol = false;              // also LabelName + "_end", one past the last byte
  bool SafeSeh = false;                // i386-windows: @feat.00 = 1
  bool Hidden = false;                 // the symbols stay inside the program or library
                                       // linked from the module: never exported from it
};

// The symbol as the object spells it: the label, decorated as the target's C
// compilers expect.
std::string SymbolNameFor(const TargetInfo& target, const std::string& labelName);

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
