// One assembly run as a pipeline: check the request and plan every file,
// open the source and look at what stands at the names, emit the module and
// the texts beside it, commit them together, report.
#include "assembly.h"

#include <memory>

#include "alignment.h"
#include "file_io.h"
#include "names.h"
#include "object_format.h"
#include "source_texts.h"

namespace quillbyte {

namespace {


bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (IsControl(c)) return true;
  }
  return false;
}

// A user's text as a message may show it: control characters as \xNN.
std::string Shown(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (unsigned char c : text) {
    if (IsControl(c)) {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string QuotedShown(const std::string& text) { return Quoted(Shown(text)); }

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// What a file the run writes holds.
enum class Role { MasmInclude, CHeader, NasmInclude, Module };

// One file the run writes, and the line that reports it.
struct Output {
  std::string Name;
  Role What;
  const char* Kind;  // "Include file", "Module file", ...
  PendingFile Pending;
};

// Everything a run will do, decided before anything is read or written.
struct Plan {
  const Alignment* Align = nullptr;
  ObjectOptions Options;
  std::unique_ptr<ObjectWriter> Writer;
  std::string ModuleName;
  std::string IncludeName;  // empty: none
  std::string HeaderName;   // empty: none
  std::string NasmName;     // empty: none
  Durability Sync = Durability::Synced;
  std::string SuggestedLabel;  // when the label was refused: one that would do
};

std::string HeaderFileNameFor(const std::string& moduleName) {
  const size_t start = FileNameStart(moduleName);
  const size_t dot = moduleName.rfind('.');
  if (dot != std::string::npos && dot > start) return moduleName.substr(0, dot) + ".h";
  return moduleName + ".h";
}

// A C header or NASM include declares the label in C's terms: refuses a
// label that C cannot name, and says which would do.
bool CheckLabelForTexts(Plan& plan, std::string& error) {
  if (plan.HeaderName.empty() && plan.NasmName.empty()) return true;
  const std::string& label = plan.Options.LabelName;
  const std::string problem = CNameProblem(label);
  if (problem.empty()) return true;
  plan.SuggestedLabel = CNameFor(label);
  error = "the label " + QuotedShown(label) + " " + problem + ", so the " +
          (plan.HeaderName.empty() ? "NASM include" : "C header") +
          " could not declare it; give a label that is a C name, such as " +
          Quoted(plan.SuggestedLabel);
  return false;
}

// Refuses a name the system would store under another spelling, so that
// the report never names a file that was not written.
bool CheckSpelling(const Plan& plan, std::string& error) {
  for (const std::string* name : {&plan.ModuleName, &plan.IncludeName, &plan.HeaderName,
                                  &plan.NasmName}) {
    if (name->empty()) continue;
    const std::string problem = NameProblem(*name);
    if (!problem.empty()) {
      error = "cannot write " + QuotedShown(*name) + ": " + problem + "; nothing was changed";
      return false;
    }
  }
  return true;
}

bool PlanRun(const AssemblyRequest& request, Plan& plan, std::string& error) {
  plan.Align = FindAlignment(request.AlignmentText);
  if (plan.Align == nullptr) {
    error = "alignment " + QuotedShown(request.AlignmentText) + " is not one of " + AlignmentList();
    return false;
  }
  const TargetInfo* target = &DefaultTarget();
  if (!request.TargetName.empty()) {
    target = FindTarget(request.TargetName);
    if (target == nullptr) {
      error = "unknown target " + QuotedShown(request.TargetName) + "; the targets are " +
              TargetNames();
      return false;
    }
  }
  if (request.ModuleName.empty()) {
    error = "no module name given: the object module needs a file name";
    return false;
  }
  for (const std::string* name : {&request.ModuleName, &request.HeaderName, &request.NasmName}) {
    if (HasControlCharacter(*name)) {
      error = "the file name " + QuotedShown(*name) +
              " holds a control character such as a line break or a tab";
      return false;
    }
  }
  if (IsBlank(request.LabelName)) {
    error = "no label given: the data needs a name that programs can refer to";
    return false;
  }
  if (HasControlCharacter(request.LabelName)) {
    error = "the label " + QuotedShown(request.LabelName) +
            " holds a control character such as a line break or a tab; a label is one line of text";
    return false;
  }

  plan.Options.Target = target;
  plan.Options.LabelName = request.LabelName;
  plan.Options.Alignment = plan.Align->Bytes;
  plan.Options.ReadOnly = request.ReadOnly;
  plan.Options.ZeroTerminate = request.ZeroTerminate;
  plan.Options.EndSymbol = request.EndSymbol;
  plan.Options.SafeSeh = request.SafeSeh;
  plan.Options.Hidden = request.Hidden;
  plan.Options.SizeSymbol = request.SizeSymbol;
  plan.Options.SectionName = request.SectionName;
  if (!request.FloatAbiText.empty()) {
    const std::pair<const char*, FloatAbi> abis[] = {
        {"soft", FloatAbi::Soft}, {"single", FloatAbi::Single}, {"hard", FloatAbi::Hard}};
    for (const auto& [text, abi] : abis) {
      if (request.FloatAbiText == text) plan.Options.Float = abi;
    }
    if (!plan.Options.Float) {
      error = "float ABI " + QuotedShown(request.FloatAbiText) + " is not one of soft, single, hard";
      return false;
    }
  }
  if (!request.NasmName.empty() && target->NasmFormat == nullptr) {
    error = std::string("NASM cannot assemble for ") + target->Name +
            ", so no NASM include is written for it; NASM's targets are the x86 ones";
    return false;
  }
  std::string why;
  plan.Writer = MakeObjectWriter(plan.Options, why);
  if (!plan.Writer) {
    error = why;
    return false;
  }

  plan.ModuleName = request.ModuleName;
  if (target->MasmIncludeByDefault && !request.NoInclude) {
    plan.IncludeName = IncludeFileNameFor(request.ModuleName);
  }
  if (!request.HeaderName.empty()) {
    plan.HeaderName = request.HeaderName;
  } else if (target->CHeaderByDefault) {
    plan.HeaderName = HeaderFileNameFor(request.ModuleName);
  }
  plan.NasmName = request.NasmName;
  plan.Sync = request.NoSync ? Durability::Unsynced : Durability::Synced;
  return CheckLabelForTexts(plan, error) && CheckSpelling(plan, error);
}

// The files in the order they are reported; the module last.
std::vector<std::unique_ptr<Output>> OutputsOf(const Plan& plan) {
  std::vector<std::unique_ptr<Output>> outputs;
  const auto add = [&](const std::string& name, Role what, const char* kind) {
    if (name.empty()) return;
    auto output = std::make_unique<Output>();
    output->Name = name;
    output->What = what;
    output->Kind = kind;
    outputs.push_back(std::move(output));
  };
  add(plan.IncludeName, Role::MasmInclude, "Include file");
  add(plan.HeaderName, Role::CHeader, "Header file");
  add(plan.NasmName, Role::NasmInclude, "NASM include file");
  add(plan.ModuleName, Role::Module, "Module file");
  return outputs;
}

// Refuses names at which something stands that must not be replaced: a
// folder, a device, a read-only file, the source itself, or one file twice.
bool CheckNames(const std::vector<std::unique_ptr<Output>>& outputs, const SourceReader& source,
                std::string& error) {
  std::vector<FileIdentity> identities;
  for (const auto& output : outputs) {
    std::string what;
    switch (InspectTarget(output->Name, what)) {
      case TargetState::NotAFile:
        error = "cannot write " + QuotedShown(output->Name) + ": it is " + what +
                ", not a file; nothing was changed";
        return false;
      case TargetState::ReadOnly:
        error = "cannot replace " + QuotedShown(output->Name) +
                ": the file is read-only; nothing was changed";
        return false;
      case TargetState::Absent:
      case TargetState::Replaceable:
        break;
    }
    FileIdentity identity;
    if (!IdentityOf(output->Name, identity)) continue;
    if (identity == source.Identity()) {
      error = "the file name " + QuotedShown(output->Name) + " names the source file " +
              QuotedShown(source.Path()) + " itself; it would be overwritten";
      return false;
    }
    identities.push_back(identity);
  }
  for (size_t a = 0; a < outputs.size(); ++a) {
    for (size_t b = a + 1; b < outputs.size(); ++b) {
      if (NameTheSameFile(outputs[a]->Name, outputs[b]->Name)) {
        error = "the " + std::string(outputs[a]->Kind) + " " + QuotedShown(outputs[a]->Name) +
                " and the " + outputs[b]->Kind + " " + QuotedShown(outputs[b]->Name) +
                " name the same file";
        return false;
      }
    }
  }
  return true;
}

// Streams the source into the module behind a placeholder head, then writes
// the tail and the real head once the byte count is known.
bool EmitModule(const Plan& plan, SourceReader& source, Output& module, uint32_t& dataSize,
                std::string& error) {
  PendingFile& file = module.Pending;
  const std::string placeholder = plan.Writer->Head(0);
  uint64_t count = 0;
  if (!file.Create(module.Name, error) ||
      !file.Write(placeholder.data(), placeholder.size(), error) ||
      !file.AppendSource(source, plan.Writer->MaxDataSize(), count, error)) {
    return false;
  }
  dataSize = static_cast<uint32_t>(count);
  const std::string tail = plan.Writer->Tail(dataSize);
  const std::string head = plan.Writer->Head(dataSize);
  return file.Write(tail.data(), tail.size(), error) &&
         file.WriteAt(0, head.data(), head.size(), error) && file.Finish(plan.Sync, error);
}

// A text whose earlier file already holds the same bytes is left alone, so
// that what includes it is not compiled again.
bool EmitText(const Plan& plan, Output& output, const std::string& text, std::string& error) {
  output.Pending.KeepEarlierIfSame();
  return output.Pending.Create(output.Name, error) &&
         output.Pending.Write(text.data(), text.size(), error) &&
         output.Pending.Finish(plan.Sync, error);
}

std::string TextOf(const Plan& plan, const Output& output, uint32_t dataSize) {
  switch (output.What) {
    case Role::MasmInclude:
      return MasmIncludeText(plan.Options, dataSize);
    case Role::CHeader:
      return CHeaderText(plan.Options, dataSize);
    case Role::NasmInclude:
    case Role::Module:
      break;
  }
  return NasmIncludeText(plan.Options, dataSize);
}

// The lines that say what was written, and what may not serve as expected.
AssemblyReport ReportOf(const Plan& plan, const std::vector<std::unique_ptr<Output>>& outputs,
                        uint32_t dataSize) {
  AssemblyReport report;
  report.Succeeded = true;
  report.SizeLine = "Raw data size : " + std::to_string(dataSize) + " bytes";
  report.AlignmentLine =
      "Module written with " + std::to_string(plan.Align->Bytes) + " byte alignment";
  report.Lines = {report.SizeLine, report.AlignmentLine};
  for (const auto& output : outputs) {
    const std::string line = std::string(output->Kind) + " '" + output->Name + "' written to disk";
    report.Lines.push_back(line);
    if (output->What == Role::Module) report.ModuleLine = line;
    if (output->What == Role::MasmInclude) report.IncludeLine = line;
  }
  const std::string& label = plan.Options.LabelName;
  if (!plan.IncludeName.empty()) {
    // The module is fine for C and linkers; only the MASM include may not assemble.
    const std::string warning = AssemblerNameWarning(label, plan.Options.Target->Masm);
    if (!warning.empty()) report.Warnings.push_back(warning);
  }
  if (!plan.HeaderName.empty() || !plan.NasmName.empty()) {
    const std::string warning = CNameWarning(label);
    if (!warning.empty()) report.Warnings.push_back(warning);
  }
  return report;
}

AssemblyReport Failed(const std::string& why) {
  AssemblyReport report;
  report.Failure = why;
  return report;
}

}  // namespace

std::string IncludeFileNameFor(const std::string& moduleName) {
  const size_t start = FileNameStart(moduleName);
  std::string name = moduleName.substr(start);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (size_t at; (at = name.find(".obj")) != std::string::npos;) name.erase(at, 4);
  return moduleName.substr(0, start) + name + ".inc";
}

std::vector<std::string> OutputNamesOf(const AssemblyRequest& request) {
  Plan plan;
  std::string error;
  std::vector<std::string> names;
  if (!PlanRun(request, plan, error)) return names;
  for (const auto& output : OutputsOf(plan)) names.push_back(output->Name);
  return names;
}

AssemblyReport AssembleModule(const AssemblyRequest& request) {
  std::string error;
  Plan plan;
  if (!PlanRun(request, plan, error)) {
    AssemblyReport report = Failed(error);
    report.SuggestedLabel = plan.SuggestedLabel;
    return report;
  }
  std::vector<std::unique_ptr<Output>> outputs = OutputsOf(plan);

  SourceReader source;
  const bool opened = request.FromStandardInput ? source.OpenStandardInput(error)
                                                : source.Open(request.SourceFile, error);
  if (!opened) return Failed(error);
  if (!CheckNames(outputs, source, error)) return Failed(error);

  uint32_t dataSize = 0;
  Output& module = *outputs.back();
  if (!EmitModule(plan, source, module, dataSize, error)) return Failed(error);
  source.Close();
  for (auto& output : outputs) {
    if (output.get() == &module) continue;
    if (!EmitText(plan, *output, TextOf(plan, *output, dataSize), error)) return Failed(error);
  }

  std::vector<PendingFile*> files;
  for (auto& output : outputs) files.push_back(&output->Pending);
  if (!CommitTogether(files, plan.Sync, error)) return Failed(error);
  return ReportOf(plan, outputs, dataSize);
}

}  // namespace quillbyte
