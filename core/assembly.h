// One assembly run: a source file in; an object module and the files that
// name its data (MASM include, C header, NASM include) out, all or none. Or a
// bundle: files and folders in; one module holding every file and an index
// of their paths, and the header that finds them, out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "alignment.h"
#include "bundle_list.h"

namespace quillbyte {

// What every module is written with, one file's or a bundle's.
struct ModuleOptions {
  std::string TargetName;     // empty: i386-windows
  std::string ModuleName;     // object module file name, as typed; empty for a bundle:
                              // the bundle name with the target's suffix
  std::string HeaderName;     // C header; empty: derived where the target has one (a
                              // bundle's: the bundle name with ".h")
  std::string AlignmentText;  // a text of kAlignments, or of kPageAlignments where the
                              // target's format declares them (LargestAlignment); empty
                              // for a bundle: kDefaultBundleAlignment's, of every file
  bool ReadOnly = false;
  bool ZeroTerminate = false;  // for a bundle: one zero byte after every file's data, not counted
  bool SafeSeh = false;
  std::string FloatAbiText;    // "soft", "single", "hard"; empty: the target's default
  std::string SectionName;     // the data's section; empty: the format's own
  bool NoSync = false;         // do not wait until the files are on the disk
  bool KeepUnchanged = false;  // a module whose bytes would not change is left as it is
};

// What makes a run a bundle of files in one module, found by path through
// its header.
struct BundleOptions {
  std::string BundleName;             // a C name: the start of every name the bundle defines
  std::vector<BundleSource> Sources;  // files and folders, each with its prefix
  std::vector<std::string> Excludes;  // patterns of names to leave out (see PatternProblem)
  std::string DepfileName;            // empty: none
  std::string DepfileTarget;          // the module as the build tool names it; empty: ModuleName
  bool Export = false;  // the symbol visible to other modules (shared libraries, DLLs)
  // What the index records of each file besides its bytes: its media type
  // always (from the table and these "EXT=TYPE" rules, later ones winning),
  // its SHA-256 and ETag with Hash "sha256" (empty or "none": not), its
  // modification time with Mtime (never later than SOURCE_DATE_EPOCH).
  std::vector<std::string> MediaTypeRules;
  std::string Hash;
  bool Mtime = false;
  // Compression: each file that shrinks enough stored as one gzip member.
  std::string Compress;         // "gzip"; empty or "none": every file as it is
  std::string CompressLevel;    // "1" to "9"; empty: kDefaultCompressLevel
  std::string CompressMinGain;  // percent, "0" to "100"; empty: kDefaultMinGain
  unsigned Threads = 0;         // workers that compress; 0: one per core
};

// One run: one source file (or standard input) with its label, or, where
// Bundle is set, the bundle's files; the module options either way.
struct AssemblyRequest : ModuleOptions {
  std::string SourceFile;          // path of the file to embed
  bool FromStandardInput = false;  // read standard input instead of SourceFile
  std::string LabelName;           // label, as typed
  bool NoInclude = false;          // no MASM include at all
  std::string NasmName;            // NASM include; empty: none
  bool EndSymbol = false;
  bool Hidden = false;                  // symbols not exported from a shared library
  std::optional<bool> SizeSymbol;       // LABEL_size; unset: the target's default
  std::optional<BundleOptions> Bundle;  // set: a bundle, and the fields above are not used
};

// How far a run has come. A bundle first walks its folders (FilesTotal is 0
// then, and FilesDone counts the files found so far), then reads its files.
struct RunProgress {
  uint64_t FilesDone = 0;   // sources read whole (while walking: files found)
  uint64_t FilesTotal = 0;  // sources in all; 0 while the folders are walked
  uint64_t BytesDone = 0;   // bytes read from all sources so far
  uint64_t SourceDone = 0;  // bytes read from the source being read
  uint64_t SourceSize = 0;  // its size; 0 where the system does not know it
};

// What a front end hands a run that may take long. Both members are used from
// the thread that runs it: Progress is called after every piece of a source
// and every file (keep it quick), and Stop is looked at as often; once it is
// set, the run ends as a failure with Stopped set and nothing changed.
struct RunControl {
  std::function<void(const RunProgress&)> Progress;  // may be empty
  const std::atomic<bool>* Stop = nullptr;           // may be null
};

// The progress in a few words, the same for every front end: "1,234 of
// 20,001 files, 512.0 MiB", "512.0 MiB of 1.0 GiB", "listing: 1,234 files".
std::string ProgressText(const RunProgress& progress);
// The share done, 0 to 1000, for a bar; counts files, and the bytes of the
// file being read where its size is known.
unsigned ProgressPermille(const RunProgress& progress);

// What was written but may not serve as the user expects, as a value: its
// kind and the parts of its sentence, which WarningText words.
struct Warning {
  enum class Kind {
    LabelNotAssemblerName,  // Parts: the label, the target's name
    LabelMayClashInC,       // Parts: the label
    DepfileMisread,         // Parts: the first path, how many such paths, the tools
  };
  Kind What;
  std::vector<std::string> Parts;
};

// The warning in one sentence, e.g. "the label '1_bin' starts with a digit:
// MASM-syntax assemblers will not take the include file".
std::string WarningText(const Warning& warning);

struct AssemblyReport {
  bool Succeeded = false;
  bool Stopped = false;  // the run was stopped through RunControl::Stop
  std::string Failure;   // what failed and why, when not Succeeded
  // The sources and paths to bundle that Failure names (as the request gave
  // them, or as the walk found them), none where it names none: a front end
  // that names the run's subject itself tells from these, never from the
  // words, whether Failure already does.
  std::vector<std::string> FailureNames;
  std::string SuggestedLabel;  // a label that would do, when the label was refused
  // Every line of the report in order: size, alignment, for a compressing
  // bundle what it stored, one per file written; none when the run failed.
  std::vector<std::string> Lines;
  // What was written but may not serve as the user expects, e.g. a label that
  // MASM-syntax assemblers refuse.
  std::vector<Warning> Warnings;
};

// The include file's name for a module name: the file-name part lower-cased
// (A to Z), every ".obj" in it removed, ".inc" appended; the folder part as
// it stands.
std::string IncludeFileNameFor(const std::string& moduleName);

// The C header's name for a module name, where none is given: the module's
// name with its last suffix (if its file-name part has one) replaced by
// ".h", or ".h" appended; the folder part as it stands.
std::string HeaderFileNameFor(const std::string& moduleName);

// The names of the files the request would write, module last; empty when
// the request would be refused before anything is written.
std::vector<std::string> OutputNamesOf(const AssemblyRequest& request);

// Reads the source (or walks the bundle's paths and streams every file into
// the module) and writes every file of the request, relative to the current
// directory: all of them, or none is changed. control, if given, reports
// progress and may stop the run.
AssemblyReport Assemble(const AssemblyRequest& request, const RunControl* control = nullptr);

}  // namespace quillbyte
