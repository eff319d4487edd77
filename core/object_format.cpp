// The targets an object can be written for, and the choice of writer.
#include "object_format.h"

#include "alignment.h"
#include "object_writers.h"

namespace quillbyte {

namespace {

// Name, format, leading '_', module suffix, MASM include, C header.
constexpr TargetInfo kTargets[] = {
    {"i386-windows", ObjectFormat::Coff, true, ".obj", true, false},
    {"x86_64-windows", ObjectFormat::Coff, false, ".obj", true, false},
    {"aarch64-windows", ObjectFormat::Coff, false, ".obj", false, false},
    {"x86_64-linux", ObjectFormat::Elf, false, ".o", false, true},
    {"i386-linux", ObjectFormat::Elf, false, ".o", false, true},
    {"aarch64-linux", ObjectFormat::Elf, false, ".o", false, true},
    {"arm-linux", ObjectFormat::Elf, false, ".o", false, true},
    {"riscv64-linux", ObjectFormat::Elf, false, ".o", false, true},
    {"x86_64-macos", ObjectFormat::MachO, true, ".o", false, true},
    {"aarch64-macos", ObjectFormat::MachO, true, ".o", false, true},
};
constexpr int kTargetCount = sizeof kTargets / sizeof kTargets[0];

// The machine of each entry of kTargets, in the same order.
constexpr Machine kMachines[kTargetCount] = {
    Machine::I386,    Machine::X86_64, Machine::AArch64, Machine::X86_64, Machine::I386,
    Machine::AArch64, Machine::Arm,    Machine::RiscV64, Machine::X86_64, Machine::AArch64,
};

bool IsTableAlignment(uint32_t bytes) {
  for (const Alignment& entry : kAlignments) {
    if (entry.Bytes == bytes) return true;
  }
  return false;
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

std::string SymbolNameFor(const TargetInfo& target, const std::string& labelName) {
  return target.LeadingUnderscore ? "_" + labelName : labelName;
}

std::unique_ptr<ObjectWriter> MakeObjectWriter(const ObjectOptions& options, std::string& why) {
  ObjectOptions checked = options;
  if (checked.Target == nullptr) checked.Target = &DefaultTarget();
  const int index = static_cast<int>(checked.Target - kTargets);
  if (index < 0 || index >= kTargetCount) {
    why = "the target is not one of " + TargetNames();
    return nullptr;
  }
  if (!IsTableAlignment(checked.Alignment)) {
    why = "alignment " + std::to_string(checked.Alignment) + " is not one of " + AlignmentList();
    return nullptr;
  }
  if (checked.SafeSeh && index != 0) {
    why = std::string("SafeSEH marking (@feat.00) is for i386-windows objects only, not for ") +
          checked.Target->Name;
    return nullptr;
  }
  if (checked.Hidden && checked.Target->Format == ObjectFormat::Coff &&
      checked.LabelName.find('"') != std::string::npos) {
    why = "a label with '\"' cannot be kept out of a DLL's exports: the linker directive that "
          "does so cannot name it";
    return nullptr;
  }
  const Machine machine = kMachines[index];
  switch (checked.Target->Format) {
    case ObjectFormat::Coff:
      return MakeCoffWriter(checked, machine);
    case ObjectFormat::Elf:
      return MakeElfWriter(checked, machine);
    case ObjectFormat::MachO:
      return MakeMachOWriter(checked, machine);
  }
  why = "no writer for the target's object format";
  return nullptr;
}

}  // namespace quillbyte
