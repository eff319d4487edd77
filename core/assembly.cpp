// One assembly run as a pipeline: check the request and plan every file
// (for a bundle: walk, name, check and order its files), open the first
// source and look at what stands at the names, emit the module (each source's
// bytes streamed behind the head) and the texts beside it, commit them
// together, report. A single file is a run with one source and no index.
#include "assembly.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "alignment.h"
#include "bundle_compress.h"
#include "bundle_copies.h"
#include "bundle_header.h"
#include "bundle_index.h"
#include "depfile.h"
#include "file_io.h"
#include "file_times.h"
#include "media_types.h"
#include "names.h"
#include "object_format.h"
#include "sha256.h"
#include "source_texts.h"
#include "text.h"

namespace quillbyte {

namespace {

bool HasControlCharacter(const std::string& text) { return HoldsControlCharacter(text); }

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// The run's side of its RunControl: what has been done so far, told to the
// front end, and whether it asked to stop.
class Tracker {
 public:
  explicit Tracker(const RunControl* control) : control_(control) {}
  bool StopAsked() const {
    return control_ != nullptr && control_->Stop != nullptr &&
           control_->Stop->load(std::memory_order_relaxed);
  }
  // Tells the progress; false when the run is to stop.
  bool Tell() {
    if (control_ != nullptr && control_->Progress) control_->Progress(progress_);
    return !StopAsked();
  }
  RunProgress& Progress() { return progress_; }
  const std::atomic<bool>* StopFlag() const {
    return control_ != nullptr ? control_->Stop : nullptr;
  }

 private:
  const RunControl* control_;
  RunProgress progress_;
};

// What a file the run writes holds.
enum class Role { MasmInclude, CHeader, NasmInclude, BundleHeader, Depfile, Module };

// How the run's sources are opened.
enum class Opening {
  Any,            // a file, a pipe or a device, as one source may be
  Regular,        // a regular file still, as a walk found it
  StandardInput,  // standard input, whatever the path says
};

// What the module's data holds once it is written.
struct Totals {
  uint32_t DataSize = 0;    // the bytes the writer wraps: for a bundle, index and files
  uint64_t SourceSize = 0;  // the sources' bytes together
  uint64_t StoredSize = 0;  // a bundle's files' bytes as stored
  size_t Compressed = 0;    // files stored compressed
};

// One file the run writes, and the line that reports it.
struct Output {
  std::string Name;
  Role What;
  const char* Kind;  // "Include file", "Module file", ...
  PendingFile Pending;
};

struct Plan;
// The lines that open a run's report: what the module holds and how it is aligned.
using SummaryMaker = std::vector<std::string> (*)(const Plan& plan, const Totals& totals);

// Everything a run will do, decided before anything is read or written.
struct Plan {
  const Alignment* Align = nullptr;
  ObjectOptions Options;
  std::unique_ptr<ObjectWriter> Writer;
  std::string ModuleName;
  std::string IncludeName;          // empty: none
  std::string HeaderName;           // empty: none
  Role HeaderRole = Role::CHeader;  // what the header declares: the label, or a bundle's names
  std::string NasmName;             // empty: none
  std::string DepfileName;          // empty: none
  std::string DepfileTarget;        // the module as the dependency file names it
  Durability Sync = Durability::Synced;
  bool KeepUnchanged = false;  // the module too is left alone when its bytes are the same
  std::string SuggestedLabel;  // when the label was refused: one that would do
  // What the module's bytes come from, in order: one file (or standard
  // input), or a bundle's files behind their index.
  BundleList Files;
  Opening Open = Opening::Any;
  bool Indexed = false;  // an index of Files (IndexOptions) comes first
  std::string BundleName;
  bool Exported = false;
  std::vector<std::string> Excludes;  // the bundle's patterns of names to leave out
  bool ZeroAfterEach = false;         // one zero byte after each bundled file
  CompressOptions Compress;           // a bundle's files: how they are stored
  // What the bundle's index records beside each file's bytes.
  BundleIndexOptions IndexOptions;
  bool Digests = false;              // each file's SHA-256 and ETag
  bool Times = false;                // each file's modification time
  std::optional<int64_t> TimeLimit;  // SOURCE_DATE_EPOCH: no time recorded is later
  std::vector<Warning> Warnings;     // found while planning, for the report
  MediaTypes Types;                  // the table and the user's rules
  SummaryMaker Summary = nullptr;
};

// The sources the module's bytes come from, in order.
size_t SourceCount(const Plan& plan) { return plan.Files.Count(); }
std::string SourcePath(const Plan& plan, size_t i) { return plan.Files.SourcePath(i); }

// A source as a failure names it: by its path; standard input has none.
std::vector<std::string> NamedSource(const Plan& plan, const std::string& path) {
  if (plan.Open == Opening::StandardInput) return {};
  return {path};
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
  for (const std::string* name :
       {&plan.ModuleName, &plan.IncludeName, &plan.HeaderName, &plan.NasmName, &plan.DepfileName}) {
    if (name->empty()) continue;
    const std::string problem = NameProblem(*name);
    if (!problem.empty()) {
      error = "cannot write " + QuotedShown(*name) + ": " + problem + "; nothing was changed";
      return false;
    }
  }
  return true;
}

// A bundle's module holds one symbol, named after the bundle, with the
// options of a single file whose label it is: the same checks, the same
// writer. module receives the request as that single file; a single file's
// request stays as it is.
bool AsOneSymbol(const AssemblyRequest& request, AssemblyRequest& module, std::string& error) {
  module = request;
  if (!request.Bundle) return true;
  const BundleOptions& bundle = *request.Bundle;
  const std::string problem = BundleNameProblem(bundle.BundleName);
  if (!problem.empty()) {
    error = "the bundle name " + QuotedShown(bundle.BundleName) + " " + problem;
    if (!CNameProblem(bundle.BundleName).empty()) {
      error += ": it must be a C name, as it starts the names the bundle's header defines";
    }
    return false;
  }
  module.LabelName = BundleSymbolFor(bundle.BundleName);
  if (module.AlignmentText.empty()) {
    module.AlignmentText = kDefaultBundleAlignment.Text;
  }
  module.NoInclude = true;
  module.NasmName.clear();
  module.EndSymbol = false;
  // Each file's zero byte is the bundle's business, not the symbol's.
  module.ZeroTerminate = false;
  // Hidden unless asked: two shared libraries with a bundle of one name
  // never see each other's. One symbol: the size is the index's business.
  module.Hidden = !bundle.Export;
  module.SizeSymbol = false;
  if (module.ModuleName.empty()) {
    const TargetInfo* target =
        request.TargetName.empty() ? &DefaultTarget() : FindTarget(request.TargetName);
    module.ModuleName = bundle.BundleName + (target != nullptr ? target->ModuleSuffix : "");
  }
  if (module.HeaderName.empty()) module.HeaderName = bundle.BundleName + ".h";
  if (HasControlCharacter(bundle.DepfileName)) {
    error = "the file name " + QuotedShown(bundle.DepfileName) +
            " holds a control character such as a line break or a tab";
    return false;
  }
  return true;
}

// Refuses what no run can write: an unknown target, an alignment it does not
// have, names that are missing or hold control characters.
bool CheckRequest(const AssemblyRequest& request, const TargetInfo*& target, std::string& error) {
  target = &DefaultTarget();
  if (!request.TargetName.empty()) {
    target = FindTarget(request.TargetName);
    if (target == nullptr) {
      error = "unknown target " + QuotedShown(request.TargetName) + "; the targets are " +
              TargetNames();
      return false;
    }
  }
  error = AlignmentProblem(request.AlignmentText, *target);
  if (!error.empty()) return false;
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
  return true;
}

// The module's options and the writer that wraps its data.
bool PlanModule(const AssemblyRequest& request, const TargetInfo& target, Plan& plan,
                std::string& error) {
  plan.Align = FindAnyAlignment(request.AlignmentText);
  plan.Options.Target = &target;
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
    plan.Options.Float = FindFloatAbi(request.FloatAbiText);
    if (!plan.Options.Float) {
      error = "float ABI " + QuotedShown(request.FloatAbiText) + " is not one of " + kFloatAbiNames;
      return false;
    }
  }
  if (!request.NasmName.empty() && target.NasmFormat == nullptr) {
    error = std::string("NASM cannot assemble for ") + target.Name +
            ", so no NASM include is written for it; NASM's targets are the x86 ones";
    return false;
  }
  plan.Writer = MakeObjectWriter(plan.Options, error);
  return plan.Writer != nullptr;
}

// The names of the files the run writes, and how they are written.
void NameOutputs(const AssemblyRequest& request, const TargetInfo& target, Plan& plan) {
  plan.ModuleName = request.ModuleName;
  if (target.MasmIncludeByDefault && !request.NoInclude) {
    plan.IncludeName = IncludeFileNameFor(request.ModuleName);
  }
  if (!request.HeaderName.empty()) {
    plan.HeaderName = request.HeaderName;
  } else if (target.CHeaderByDefault) {
    plan.HeaderName = HeaderFileNameFor(request.ModuleName);
  }
  plan.NasmName = request.NasmName;
  plan.Sync = request.NoSync ? Durability::Unsynced : Durability::Synced;
  plan.KeepUnchanged = request.KeepUnchanged;
}

// What was written but may not serve as the user expects, known from the
// names alone.
void WarnOfLabel(Plan& plan) {
  const std::string& label = plan.Options.LabelName;
  // The module is fine for C and linkers; only the MASM include may not assemble.
  if (!plan.IncludeName.empty() && AssemblerNameFault(label, plan.Options.Target->Masm)) {
    plan.Warnings.push_back(
        {Warning::Kind::LabelNotAssemblerName, {label, plan.Options.Target->Name}});
  }
  // A bundle's label is its own; its name was checked as a C name.
  if (plan.HeaderRole == Role::CHeader && (!plan.HeaderName.empty() || !plan.NasmName.empty()) &&
      !CNameWarning(label).empty()) {
    plan.Warnings.push_back({Warning::Kind::LabelMayClashInC, {label}});
  }
}

std::vector<std::string> FileSummary(const Plan& plan, const Totals& totals);
std::vector<std::string> BundleSummary(const Plan& plan, const Totals& totals);
bool PlanBundle(const BundleOptions& bundle, const std::string& moduleName, bool zeroAfterEach,
                Plan& plan, std::string& error);

// Checks the request and decides what the run writes and from what, short
// of walking a bundle's folders.
bool PlanRun(const AssemblyRequest& request, Plan& plan, std::string& error) {
  AssemblyRequest module;
  const TargetInfo* target = nullptr;
  if (!AsOneSymbol(request, module, error) || !CheckRequest(module, target, error) ||
      !PlanModule(module, *target, plan, error)) {
    return false;
  }
  NameOutputs(module, *target, plan);
  if (request.Bundle) {
    plan.HeaderRole = Role::BundleHeader;
    plan.DepfileName = request.Bundle->DepfileName;
  }
  if (!CheckLabelForTexts(plan, error) || !CheckSpelling(plan, error)) return false;
  WarnOfLabel(plan);
  if (request.Bundle)
    return PlanBundle(*request.Bundle, module.ModuleName, request.ZeroTerminate, plan, error);
  plan.Files = BundleList::OneFile(request.SourceFile);
  plan.Open = request.FromStandardInput ? Opening::StandardInput : Opening::Any;
  plan.Summary = FileSummary;
  return true;
}

// Refuses a bundle whose files, as the system gives their sizes, are more
// than a module holds, before a byte is written. A file that grows while it
// is read is still caught by the stream.
bool CheckBundleSize(const Plan& plan, std::string& error) {
  // Compressed files take less than the system's sizes say: the stream tells.
  if (plan.Compress.Method != BundleEncoding::Identity) return true;
  const uint64_t limit = plan.Writer->MaxDataSize();
  const uint64_t alignment = plan.Options.Alignment;
  uint64_t at = BundleIndex(plan.Files, plan.IndexOptions).Size();
  uint64_t files = 0;
  for (size_t i = 0; i < plan.Files.Count(); ++i) {
    uint64_t size = 0;
    if (!plan.Files.WalkedSize(i, size) && !FileSizeOf(plan.Files.SourcePath(i), size)) continue;
    files += size;
    at += (alignment - at % alignment) % alignment + size + (plan.ZeroAfterEach ? 1 : 0);
  }
  if (at <= limit) return true;
  const size_t count = plan.Files.Count();
  error = "the bundle is too large: its " + std::to_string(count) +
          (count == 1 ? " file holds " : " files hold ") + std::to_string(files) +
          " bytes together (" + std::to_string(at) +
          " with the index and alignment), and an object module holds at most " +
          std::to_string(limit) + " (just under 4 GiB); nothing was written";
  return false;
}

// Refuses a path no dependency file can name; warns, once for each set of
// tools, of the paths a build tool would misread.
bool CheckDepfilePaths(Plan& plan, std::string& error, std::vector<std::string>& named) {
  if (plan.DepfileName.empty()) return true;
  struct Misread {
    std::string Readers;
    std::string First;
    size_t Count;
  };
  std::vector<Misread> misread;
  const auto check = [&](const std::string& path) {
    const std::string problem = DepfileProblem(path);
    if (!problem.empty()) {
      error = "cannot write the dependency file " + QuotedShown(plan.DepfileName) + ": the path " +
              QuotedShown(path) + " " + problem + "; nothing was changed";
      return false;
    }
    const std::string readers = DepfileMisreaders(path);
    if (readers.empty()) return true;
    for (Misread& m : misread) {
      if (m.Readers == readers) return ++m.Count, true;
    }
    misread.push_back({readers, path, 1});
    return true;
  };
  if (!check(plan.DepfileTarget)) return false;
  for (size_t i = 0; i < SourceCount(plan); ++i) {
    if (!check(SourcePath(plan, i))) return named = {SourcePath(plan, i)}, false;
  }
  for (const std::string& folder : plan.Files.Folders()) {
    if (!check(folder)) return named = {folder}, false;
  }
  for (const Misread& m : misread) {
    plan.Warnings.push_back(
        {Warning::Kind::DepfileMisread, {m.First, std::to_string(m.Count), m.Readers}});
  }
  return true;
}

// What the bundle records of each file besides its bytes: checked before any
// folder is walked.
bool PlanFileFacts(const BundleOptions& request, Plan& plan, std::string& error) {
  if (request.Hash == "sha256") {
    plan.Digests = true;
  } else if (!request.Hash.empty() && request.Hash != "none") {
    error = "the hash " + QuotedShown(request.Hash) + " is not one of: sha256, none";
    return false;
  }
  plan.IndexOptions.Digests = plan.Digests;
  plan.Compress.Digests = plan.Digests;
  plan.IndexOptions.EtagLength = plan.Digests ? 2 + 2 * kSha256Size : 0;
  plan.Times = request.Mtime;
  plan.IndexOptions.Times = plan.Times;
  if (plan.Times &&
      !ParseSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"), plan.TimeLimit, error)) {
    return false;
  }
  MediaTypes types;
  for (const std::string& rule : request.MediaTypeRules) {
    if (!types.Add(rule, error)) return false;
  }
  plan.Types = std::move(types);
  return true;
}

// Each file's media type, as an index into the bundle's distinct types (in
// their byte order, so that the index is the same whatever the walk's order).
// A type depends on the name's extension alone, and a bundle has few of
// them: each extension is typed once, and a file only looked up by it.
bool TypeFiles(Plan& plan, std::string&) {
  const size_t count = plan.Files.Count();
  std::map<std::string, uint32_t> byExtension;  // to a place in seen
  std::vector<std::string> seen;                // each extension's type
  std::vector<uint32_t> typeOf(count);          // a place in seen
  for (size_t i = 0; i < count; ++i) {
    const std::string name(plan.Files.NameData(i), plan.Files.NameLength(i));
    const auto found = byExtension.emplace(ExtensionOf(name), 0);
    if (found.second) {
      found.first->second = static_cast<uint32_t>(seen.size());
      seen.push_back(plan.Types.TypeOf(name));
    }
    typeOf[i] = found.first->second;
  }
  std::map<std::string, uint32_t> distinct;
  for (const std::string& type : seen) distinct.emplace(type, 0);
  BundleIndexOptions& options = plan.IndexOptions;
  options.Types.clear();
  for (auto& type : distinct) {
    type.second = static_cast<uint32_t>(options.Types.size());
    options.Types.push_back(type.first);
  }
  std::vector<uint32_t> placeOf(seen.size());
  for (size_t k = 0; k < seen.size(); ++k) placeOf[k] = distinct[seen[k]];
  options.TypeOf.resize(count);
  for (size_t i = 0; i < count; ++i) options.TypeOf[i] = placeOf[typeOf[i]];
  return true;
}

// A whole number from first to last, written in decimal digits only.
bool NumberIn(const std::string& text, unsigned first, unsigned last, unsigned& value) {
  if (text.empty() || text.size() > 3 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  value = static_cast<unsigned>(std::stoul(text));
  return value >= first && value <= last;
}

bool PlanCompression(const BundleOptions& request, CompressOptions& options, std::string& error) {
  if (request.Compress == "gzip") {
    options.Method = BundleEncoding::Gzip;
  } else if (!request.Compress.empty() && request.Compress != "none") {
    error =
        "unknown compression " + QuotedShown(request.Compress) + "; the methods are gzip and none";
    return false;
  }
  unsigned value = 0;
  if (!request.CompressLevel.empty()) {
    if (!NumberIn(request.CompressLevel, kMinCompressLevel, kMaxCompressLevel, value)) {
      error = "the compression level " + QuotedShown(request.CompressLevel) +
              " is not a whole number from " + std::to_string(kMinCompressLevel) + " to " +
              std::to_string(kMaxCompressLevel);
      return false;
    }
    options.Level = static_cast<int>(value);
  }
  if (!request.CompressMinGain.empty()) {
    if (!NumberIn(request.CompressMinGain, 0, 100, value)) {
      error = "the least gain " + QuotedShown(request.CompressMinGain) +
              " is not a whole number of percent from 0 to 100";
      return false;
    }
    options.MinGain = value;
  }
  options.Threads = request.Threads;
  if (options.Method == BundleEncoding::Identity &&
      (!request.CompressLevel.empty() || !request.CompressMinGain.empty())) {
    error = "a compression level or least gain is given, but no compression: add --compress gzip";
    return false;
  }
  return true;
}

// What a bundle adds to the plan, short of walking its folders.
bool PlanBundle(const BundleOptions& bundle, const std::string& moduleName, bool zeroAfterEach,
                Plan& plan, std::string& error) {
  plan.DepfileTarget = bundle.DepfileTarget.empty() ? moduleName : bundle.DepfileTarget;
  plan.Open = Opening::Regular;
  plan.Indexed = true;
  plan.Summary = BundleSummary;
  plan.BundleName = bundle.BundleName;
  plan.Exported = bundle.Export;
  plan.ZeroAfterEach = zeroAfterEach;
  plan.Excludes = bundle.Excludes;
  return PlanCompression(bundle, plan.Compress, error) && PlanFileFacts(bundle, plan, error);
}

// A bundle's files: its folders walked, each file's type, the whole checked.
bool PlanFiles(const BundleOptions& bundle, Plan& plan, Tracker& tracker, std::string& error,
               std::vector<std::string>& named) {
  return ListBundle(
             bundle.Sources, bundle.Excludes, plan.Files, error,
             [&](size_t found) {
               tracker.Progress().FilesDone = found;
               return tracker.Tell();
             },
             &named) &&
         TypeFiles(plan, error) && CheckBundleSize(plan, error) &&
         CheckDepfilePaths(plan, error, named);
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
  add(plan.HeaderName, plan.HeaderRole, "Header file");
  add(plan.NasmName, Role::NasmInclude, "NASM include file");
  add(plan.DepfileName, Role::Depfile, "Dependency file");
  add(plan.ModuleName, Role::Module, "Module file");
  return outputs;
}

// Refuses names at which something stands that must not be replaced: a
// folder, a device, a read-only file, or one file twice. identities receives
// those of the files that stand at the names already.
bool CheckNames(const std::vector<std::unique_ptr<Output>>& outputs,
                std::vector<std::pair<FileIdentity, const Output*>>& identities,
                std::string& error) {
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
    if (IdentityOf(output->Name, identity)) identities.push_back({identity, output.get()});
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

// Refuses a bundle's output that would land in a folder the bundle walks:
// the next run would bundle it (this one does not see it yet, or sees the
// earlier one), unless an exclusion leaves it out.
bool CheckOutputsOutsideBundle(const Plan& plan,
                               const std::vector<std::unique_ptr<Output>>& outputs,
                               std::string& error, std::vector<std::string>& named) {
  const std::vector<std::string>& walked = plan.Files.Folders();
  if (walked.empty()) return true;
  std::vector<std::pair<FileIdentity, const Output*>> folders;  // where each output goes
  for (const auto& output : outputs) {
    const size_t start = FileNameStart(output->Name);
    FileIdentity folder;
    if (IdentityOf(start == 0 ? "." : output->Name.substr(0, start), folder)) {
      folders.push_back({folder, output.get()});
    }
  }
  for (size_t i = 0; i < walked.size() && !folders.empty(); ++i) {
    for (const auto& [folder, output] : folders) {
      if (!(folder == plan.Files.FolderIdentity(i))) continue;
      const std::string own = output->Name.substr(FileNameStart(output->Name));
      const std::string stored = plan.Files.FolderPrefix(i) + own;
      if (ExcludedByPatterns(plan.Excludes, stored, own)) continue;
      error = "the " + std::string(output->Kind) + " " + QuotedShown(output->Name) +
              " would be written into " + QuotedShown(walked[i]) +
              ", a folder the bundle holds, and the next run would bundle it as " +
              QuotedShown(stored) + "; write it elsewhere or exclude it; nothing was changed";
      named = {walked[i]};
      return false;
    }
  }
  return true;
}

// Refuses a source that is one of the files the run is about to replace.
bool CheckSource(const SourceReader& source,
                 const std::vector<std::pair<FileIdentity, const Output*>>& identities,
                 std::string& error) {
  for (const auto& [identity, output] : identities) {
    if (source.Is(identity)) {
      error = "the file name " + QuotedShown(output->Name) + " names the source file " +
              QuotedShown(source.Path()) + " itself; it would be overwritten";
      return false;
    }
  }
  return true;
}

bool OpenSource(const Plan& plan, size_t i, SourceReader& source, std::string& error) {
  switch (plan.Open) {
    case Opening::StandardInput:
      return source.OpenStandardInput(error);
    // A single source may be a pipe or a device; a bundle's files were
    // regular files when the walk found them and must still be.
    case Opening::Regular:
      return source.OpenRegular(SourcePath(plan, i), error);
    case Opening::Any:
      break;
  }
  return source.Open(SourcePath(plan, i), error);
}

// Writes zero bytes up to the next multiple of alignment after at.
bool PadTo(PendingFile& file, uint64_t& at, uint32_t alignment, std::string& error) {
  static const char kZeros[8192] = {0};
  const uint64_t padding = (alignment - at % alignment) % alignment;
  at += padding;
  return file.Write(kZeros, static_cast<size_t>(padding), error);
}

std::string TooLargeBundle() {
  return "the bundle is too large: an object module holds less than 4 GiB";
}

// The files of a compressing bundle: read, compressed and kept by workers
// ahead of this loop, appended in their order behind the index.
bool EmitStoredFiles(const Plan& plan,
                     const std::vector<std::pair<FileIdentity, const Output*>>& identities,
                     Output& module, BundleIndex& index, StoredCopies& copies, uint64_t& at,
                     Totals& totals, Tracker& tracker, std::string& error,
                     std::vector<std::string>& named) {
  PendingFile& file = module.Pending;
  const uint64_t dataStart = plan.Writer->Head(0).size();
  const uint64_t limit = plan.Writer->MaxDataSize();
  StoredFiles stored(
      SourceCount(plan),
      [&](size_t i, SourceReader& source, std::string& why) {
        return OpenSource(plan, i, source, why) && CheckSource(source, identities, why);
      },
      plan.Compress, limit, module.Name, tracker.StopFlag());
  RunProgress& progress = tracker.Progress();
  progress.FilesTotal = SourceCount(plan);
  for (size_t i = 0; i < SourceCount(plan); ++i) {
    const uint64_t unpadded = at;
    if (!PadTo(file, at, plan.Options.Alignment, error)) return false;
    progress.FilesDone = i;
    progress.SourceDone = 0;
    progress.SourceSize = 0;
    if (!tracker.Tell()) {
      error = kStopped;
      return false;
    }
    StoredFile& one = stored.Take(i);
    if (!one.Ok) {
      error = one.Error;
      if (one.SourceFault) named = {SourcePath(plan, i)};
      return false;
    }
    SpilledBytes& bytes = one.Stored();
    if (at + bytes.Size() > limit) {
      error = TooLargeBundle();
      return false;
    }
    BundleEntry entry;
    if (plan.Times) {
      if (!ModifiedTimeOf(SourcePath(plan, i), entry.Time, error)) {
        named = {SourcePath(plan, i)};
        return false;
      }
      entry.Time = ClampedTime(entry.Time, plan.TimeLimit);
      entry.HasTime = true;
    }
    if (plan.Digests) {
      std::copy(one.Digest.begin(), one.Digest.end(), entry.Digest);
      entry.Etag = StrongEtagOf(one.Digest);
    }
    const StoredCopy written{static_cast<uint32_t>(at), static_cast<uint32_t>(bytes.Size()),
                             static_cast<uint32_t>(one.OriginalSize),
                             static_cast<uint32_t>(one.Encoding)};
    // A repeat of an earlier file: found by its digest before it is written,
    // else by comparing what was written with the earlier copies.
    StoredCopy earlier;
    bool repeat = plan.Digests && copies.Match(one.OriginalSize, &one.Digest, earlier);
    if (!repeat) {
      if (!bytes.AppendTo(file, error)) return false;
      if (!plan.Digests && !copies.FindWritten(written, earlier, repeat, error)) return false;
    }
    // Stored already: what was written of it and its padding go again.
    if (repeat && !file.CutTo(dataStart + unpadded, error)) return false;
    const StoredCopy& kept = repeat ? earlier : written;
    entry.Offset = kept.Offset;
    entry.StoredSize = kept.Size;
    entry.OriginalSize = kept.OriginalSize;
    entry.Encoding = static_cast<BundleEncoding>(kept.Encoding);
    index.Place(i, entry);
    totals.SourceSize += one.OriginalSize;
    progress.FilesDone = i + 1;
    progress.BytesDone = totals.SourceSize;
    if (repeat) {
      at = unpadded;
      stored.Release(i);
      continue;
    }
    copies.Add(written, plan.Digests ? &one.Digest : nullptr);
    at += bytes.Size();
    totals.StoredSize += bytes.Size();
    if (one.Encoding != BundleEncoding::Identity) ++totals.Compressed;
    stored.Release(i);
    if (plan.ZeroAfterEach) {
      static const char kZero = 0;
      if (!file.Write(&kZero, 1, error)) return false;
      ++at;
    }
  }
  return true;
}

// Streams the sources into the module behind a placeholder head (and, for a
// bundle, a placeholder index), then writes the tail, the real index and the
// real head once the byte counts are known. first is the first source, open.
bool EmitModule(const Plan& plan, SourceReader& first,
                const std::vector<std::pair<FileIdentity, const Output*>>& identities,
                Output& module, Totals& totals, Tracker& tracker, std::string& error,
                std::vector<std::string>& named) {
  PendingFile& file = module.Pending;
  const std::string placeholder = plan.Writer->Head(0);
  const uint64_t limit = plan.Writer->MaxDataSize();
  if (!file.Create(module.Name, error) ||
      !file.Write(placeholder.data(), placeholder.size(), error)) {
    return false;
  }
  std::unique_ptr<BundleIndex> index;
  uint64_t at = 0;  // bytes of data so far
  if (plan.Indexed) {
    index.reset(new BundleIndex(plan.Files, plan.IndexOptions));
    if (index->Size() > limit) {
      error = TooLargeBundle();
      return false;
    }
    const bool written =
        index->Emit([&](const char* bytes, size_t size) { return file.Write(bytes, size, error); });
    if (!written) return false;
    at = index->Size();
  }
  // A bundle's files whose bytes repeat an earlier file's are read and
  // written like any other, then cut off again: the index points at the copy.
  const uint64_t dataStart = placeholder.size();
  StoredCopies copies([&](uint32_t offset, void* data, size_t size, std::string& why) {
    return file.ReadAt(dataStart + offset, data, size, why);
  });
  const bool compressing = plan.Compress.Method != BundleEncoding::Identity;
  if (compressing) {
    first.Close();
    if (!EmitStoredFiles(plan, identities, module, *index, copies, at, totals, tracker, error,
                         named)) {
      return false;
    }
  }
  SourceReader later;
  RunProgress& progress = tracker.Progress();
  if (!compressing) progress.FilesTotal = SourceCount(plan);
  Sha256 sha;
  // What each file's reading calls back, made once rather than for every
  // file: each would cost an allocation, and a bundle may hold many files.
  uint64_t before = 0;  // the bytes of the files before this one
  std::string readBackError;
  const std::function<bool(uint64_t)> pieceDone = [&](uint64_t sofar) {
    progress.SourceDone = sofar;
    progress.BytesDone = before + sofar;
    return tracker.Tell();
  };
  const std::function<void(const char*, size_t)> see = [&](const char* bytes, size_t size) {
    if (plan.Digests) sha.Update(bytes, size);
    if (readBackError.empty()) copies.See(bytes, size, readBackError);
  };
  const std::function<void(const char*, size_t)> seeNothing;
  for (size_t i = 0; i < SourceCount(plan) && !compressing; ++i) {
    SourceReader& source = i == 0 ? first : later;
    const uint64_t unpadded = at;
    // The first source starts the data, which is aligned as it is.
    if (!PadTo(file, at, plan.Options.Alignment, error)) return false;
    if (i > 0 && !OpenSource(plan, i, later, error)) {
      named = NamedSource(plan, SourcePath(plan, i));
      return false;
    }
    if (!CheckSource(source, identities, error)) {
      named = NamedSource(plan, source.Path());
      return false;
    }
    if (at > limit) {
      error = TooLargeBundle();
      return false;
    }
    before = totals.SourceSize;
    progress.FilesDone = i;
    progress.SourceDone = 0;
    progress.SourceSize = source.KnownSize();
    if (!tracker.Tell()) {
      error = kStopped;
      return false;
    }
    uint64_t count = 0;
    BundleEntry entry;
    if (index && plan.Times) {
      if (!ModifiedTimeOf(source.Path(), entry.Time, error)) {
        named = {source.Path()};
        return false;
      }
      entry.Time = ClampedTime(entry.Time, plan.TimeLimit);
      entry.HasTime = true;
    }
    if (index) copies.Begin(source.KnownSize(), plan.Digests);
    if (plan.Digests && !sha.Start(error)) return false;
    readBackError.clear();
    const bool appended =
        file.AppendSource(source, limit - at, count, error, pieceDone,
                          index && (plan.Digests || copies.Watching()) ? see : seeNothing);
    if (!appended) {
      if (source.Faulted()) named = NamedSource(plan, source.Path());
      return false;
    }
    if (!readBackError.empty()) {
      error = readBackError;
      return false;
    }
    source.Close();
    progress.FilesDone = i + 1;
    progress.SourceDone = count;
    progress.BytesDone = before + count;
    totals.SourceSize += count;
    Sha256Digest digest{};
    if (plan.Digests) {
      if (!sha.Finish(digest, error)) return false;
      std::copy(digest.begin(), digest.end(), entry.Digest);
      entry.Etag = StrongEtagOf(digest);
    }
    const Sha256Digest* digested = plan.Digests ? &digest : nullptr;
    StoredCopy earlier;
    if (index && copies.Match(count, digested, earlier)) {
      // Stored already: the bytes just written and their padding go again
      // (an empty file with no padding wrote none).
      if ((at > unpadded || count > 0) && !file.CutTo(dataStart + unpadded, error)) return false;
      at = unpadded;
      entry.Offset = earlier.Offset;
      entry.StoredSize = earlier.Size;
      entry.OriginalSize = earlier.OriginalSize;
      entry.Encoding = static_cast<BundleEncoding>(earlier.Encoding);
      index->Place(i, entry);
      continue;
    }
    if (index) {
      entry.Offset = static_cast<uint32_t>(at);
      entry.StoredSize = entry.OriginalSize = static_cast<uint32_t>(count);
      index->Place(i, entry);
      copies.Add({entry.Offset, entry.StoredSize, entry.OriginalSize, 0}, digested);
    }
    at += count;
    totals.StoredSize += count;
    if (plan.ZeroAfterEach) {
      static const char kZero = 0;
      if (!file.Write(&kZero, 1, error)) return false;
      ++at;
    }
  }
  if (at > limit) {
    error = TooLargeBundle();
    return false;
  }
  totals.DataSize = static_cast<uint32_t>(at);
  if (index) {
    uint64_t offset = placeholder.size();
    const bool written = index->Emit([&](const char* bytes, size_t size) {
      const bool put = file.WriteAt(offset, bytes, size, error);
      offset += size;
      return put;
    });
    if (!written) return false;
  }
  const std::string tail = plan.Writer->Tail(totals.DataSize);
  const std::string head = plan.Writer->Head(totals.DataSize);
  return file.Write(tail.data(), tail.size(), error) &&
         file.WriteAt(0, head.data(), head.size(), error) && file.Finish(plan.Sync, error);
}

// The dependency file: the module as the target, every source and every
// folder walked as its prerequisites, each also as a rule of its own so that
// make does not stop when one of them is removed.
bool EmitDepfile(const Plan& plan, Output& output, std::string& error) {
  PendingFile& file = output.Pending;
  if (!file.Create(output.Name, error)) return false;
  std::string text = DepfileEscaped(plan.DepfileTarget, DepfilePlace::Target) + ":";
  const auto flush = [&](size_t atLeast) {
    if (text.size() < atLeast) return true;
    const bool written = file.Write(text.data(), text.size(), error);
    text.clear();
    return written;
  };
  const size_t sources = SourceCount(plan);
  const size_t all = sources + plan.Files.Folders().size();
  const auto path = [&](size_t i) {
    return i < sources ? SourcePath(plan, i) : plan.Files.Folders()[i - sources];
  };
  std::string last;
  for (size_t i = 0; i < all; ++i) {
    last = DepfileEscaped(path(i));
    text += " \\\n  " + last;
    if (!flush(size_t{1} << 16)) return false;
  }
  // Backslashes are halved before a blank only, not before the line's end.
  text += !last.empty() && last.back() == '\\' ? " \n" : "\n";
  for (size_t i = 0; i < all; ++i) {
    text += "\n" + DepfileEscaped(path(i), DepfilePlace::Target) + ":\n";
    if (!flush(size_t{1} << 16)) return false;
  }
  return flush(1) && file.Finish(plan.Sync, error);
}

// A text whose earlier file already holds the same bytes is left alone, so
// that what includes it is not compiled again.
bool EmitText(const Plan& plan, Output& output, const std::string& text, std::string& error) {
  output.Pending.KeepEarlierIfSame();
  return output.Pending.Create(output.Name, error) &&
         output.Pending.Write(text.data(), text.size(), error) &&
         output.Pending.Finish(plan.Sync, error);
}

// The text of an include or header, once the data's size is known.
std::string TextOf(const Plan& plan, Role role, uint32_t dataSize) {
  switch (role) {
    case Role::MasmInclude:
      return MasmIncludeText(plan.Options, dataSize);
    case Role::CHeader:
      return CHeaderText(plan.Options, dataSize);
    case Role::BundleHeader:
      return BundleHeaderText(plan.BundleName, plan.Exported);
    case Role::NasmInclude:
      return NasmIncludeText(plan.Options, dataSize);
    case Role::Depfile:
    case Role::Module:
      break;
  }
  return std::string();
}

std::vector<std::string> FileSummary(const Plan& plan, const Totals& totals) {
  return {"Raw data size : " + std::to_string(totals.DataSize) + " bytes",
          "Module written with " + std::to_string(plan.Align->Bytes) + " byte alignment"};
}

std::vector<std::string> BundleSummary(const Plan& plan, const Totals& totals) {
  const size_t count = plan.Files.Count();
  std::vector<std::string> lines = {
      "Bundle '" + plan.BundleName + "': " + std::to_string(count) +
          (count == 1 ? " file, " : " files, ") + std::to_string(totals.SourceSize) + " bytes",
      "Each file's data written with " + std::to_string(plan.Align->Bytes) + " byte alignment"};
  if (plan.Compress.Method == BundleEncoding::Gzip) {
    lines.push_back("Compressed with gzip at level " + std::to_string(plan.Compress.Level) + ": " +
                    std::to_string(totals.Compressed) + " of " + std::to_string(count) +
                    (count == 1 ? " file, " : " files, ") + std::to_string(totals.StoredSize) +
                    " bytes stored");
  }
  return lines;
}

// The lines that say what was written, and what may not serve as expected.
AssemblyReport ReportOf(const Plan& plan, const std::vector<std::unique_ptr<Output>>& outputs,
                        const Totals& totals) {
  AssemblyReport report;
  report.Succeeded = true;
  report.Lines = plan.Summary(plan, totals);
  for (const auto& output : outputs) {
    report.Lines.push_back(std::string(output->Kind) + " '" + output->Name + "' written to disk");
  }
  report.Warnings = plan.Warnings;
  return report;
}

AssemblyReport Failed(const std::string& why, std::vector<std::string> named = {}) {
  AssemblyReport report;
  report.Failure = why;
  report.FailureNames = std::move(named);
  return report;
}

}  // namespace

std::string WarningText(const Warning& warning) {
  const std::vector<std::string>& parts = warning.Parts;
  switch (warning.What) {
    case Warning::Kind::LabelNotAssemblerName: {
      const TargetInfo* target = FindTarget(parts[1]);
      return AssemblerNameWarning(parts[0],
                                  target != nullptr ? target->Masm : DefaultTarget().Masm);
    }
    case Warning::Kind::LabelMayClashInC:
      return CNameWarning(parts[0]);
    case Warning::Kind::DepfileMisread: {
      const unsigned long count = std::stoul(parts[1]);
      std::string more;
      if (count > 1) {
        more = " (and " + std::to_string(count - 1) + " more such " +
               (count == 2 ? "path" : "paths") + ")";
      }
      return "the dependency file names " + QuotedShown(parts[0]) + more + ", which " + parts[2] +
             " cannot read back as it is: rename it, or do not let " + parts[2] +
             " read the dependency file";
    }
  }
  return std::string();
}

std::string IncludeFileNameFor(const std::string& moduleName) {
  const size_t start = FileNameStart(moduleName);
  std::string name = moduleName.substr(start);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (size_t at; (at = name.find(".obj")) != std::string::npos;) name.erase(at, 4);
  return moduleName.substr(0, start) + name + ".inc";
}

std::string HeaderFileNameFor(const std::string& moduleName) {
  const size_t start = FileNameStart(moduleName);
  const size_t dot = moduleName.rfind('.');
  if (dot != std::string::npos && dot > start) return moduleName.substr(0, dot) + ".h";
  return moduleName + ".h";
}

std::vector<std::string> OutputNamesOf(const AssemblyRequest& request) {
  Plan plan;
  std::string error;
  std::vector<std::string> names;
  if (!PlanRun(request, plan, error)) return names;
  for (const auto& output : OutputsOf(plan)) names.push_back(output->Name);
  return names;
}

namespace {

// Everything after the plan: open the first source, check the names, emit,
// commit, report.
AssemblyReport Run(const Plan& plan, Tracker& tracker) {
  std::string error;
  std::vector<std::string> named;
  std::vector<std::unique_ptr<Output>> outputs = OutputsOf(plan);

  SourceReader first;
  if (SourceCount(plan) > 0 && !OpenSource(plan, 0, first, error)) {
    return Failed(error, NamedSource(plan, SourcePath(plan, 0)));
  }
  std::vector<std::pair<FileIdentity, const Output*>> identities;
  if (!CheckNames(outputs, identities, error)) return Failed(error);
  if (!CheckOutputsOutsideBundle(plan, outputs, error, named)) return Failed(error, named);

  Totals totals;
  Output& module = *outputs.back();
  if (!EmitModule(plan, first, identities, module, totals, tracker, error, named)) {
    return Failed(error, named);
  }
  // A build tool that looks at the times again after a step (Ninja's restat)
  // then links nothing when a touched input gave the same bytes; one that
  // does not (make) needs the new time, so this is asked for.
  if (plan.KeepUnchanged) module.Pending.KeepEarlierIfSame();
  // The last moment a stop is taken: from here on, the files are moved into place together.
  if (!tracker.Tell()) return Failed(kStopped);
  for (auto& output : outputs) {
    if (output.get() == &module) continue;
    const bool emitted =
        output->What == Role::Depfile
            ? EmitDepfile(plan, *output, error)
            : EmitText(plan, *output, TextOf(plan, output->What, totals.DataSize), error);
    if (!emitted) return Failed(error);
  }

  std::vector<PendingFile*> files;
  for (auto& output : outputs) files.push_back(&output->Pending);
  if (!CommitTogether(files, plan.Sync, error)) return Failed(error);
  return ReportOf(plan, outputs, totals);
}

}  // namespace

namespace {

// A run that failed while a stop was asked for was stopped, whatever step
// noticed it: nothing was changed either way.
AssemblyReport Finished(AssemblyReport report, const Tracker& tracker) {
  if (!report.Succeeded && tracker.StopAsked()) {
    report.Stopped = true;
    report.Failure = kStopped;
    report.FailureNames.clear();
    report.SuggestedLabel.clear();
  }
  return report;
}

}  // namespace

AssemblyReport Assemble(const AssemblyRequest& request, const RunControl* control) {
  std::string error;
  Plan plan;
  Tracker tracker(control);
  if (!PlanRun(request, plan, error)) {
    AssemblyReport report = Failed(error);
    report.SuggestedLabel = plan.SuggestedLabel;
    // A bundle's checks and walk are one step, which a stop may end.
    return request.Bundle ? Finished(report, tracker) : report;
  }
  std::vector<std::string> named;
  if (request.Bundle && !PlanFiles(*request.Bundle, plan, tracker, error, named)) {
    return Finished(Failed(error, named), tracker);
  }
  return Finished(Run(plan, tracker), tracker);
}

namespace {

// "5,179": thousands set apart by commas, whatever the user's locale.
std::string Grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<size_t>(at), 1, ',');
  }
  return digits;
}

// "512 bytes", "3.4 KiB", "1.0 GiB", in whole-number arithmetic: the same text wherever it is
// made, with no floating point in the front ends' threads.
std::string Bytes(uint64_t count) {
  if (count < 1024) return Grouped(count) + (count == 1 ? " byte" : " bytes");
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  uint64_t divisor = 1024;
  size_t unit = 0;
  while (count / divisor >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    divisor *= 1024;
    ++unit;
  }
  const uint64_t tenths = (count / divisor) * 10 + (count % divisor * 10 + divisor / 2) / divisor;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
}

}  // namespace

std::string ProgressText(const RunProgress& progress) {
  if (progress.FilesTotal == 0) {
    return "listing: " + Grouped(progress.FilesDone) +
           (progress.FilesDone == 1 ? " file" : " files");
  }
  if (progress.FilesTotal == 1) {
    const std::string done = Bytes(progress.BytesDone);
    return progress.SourceSize == 0 ? done : done + " of " + Bytes(progress.SourceSize);
  }
  return Grouped(progress.FilesDone) + " of " + Grouped(progress.FilesTotal) + " files, " +
         Bytes(progress.BytesDone);
}

unsigned ProgressPermille(const RunProgress& progress) {
  if (progress.FilesTotal == 0) return 0;
  uint64_t share = progress.FilesDone * 1000;
  if (progress.SourceSize != 0 && progress.FilesDone < progress.FilesTotal) {
    const uint64_t done =
        progress.SourceDone < progress.SourceSize ? progress.SourceDone : progress.SourceSize;
    share += done * 1000 / progress.SourceSize;
  }
  share /= progress.FilesTotal;
  return share >= 1000 ? 1000u : static_cast<unsigned>(share);
}

}  // namespace quillbyte
