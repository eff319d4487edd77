// quillbyte: the command-line front end. For each source file, writes the
// object module and the files that name its data, and prints the report.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "alignment.h"
#include "assembly.h"
#include "file_io.h"
#include "names.h"
#include "object_format.h"

namespace {

const char* const kUsage =
    "usage: quillbyte [options] SOURCE...\n"
    "       quillbyte --bundle NAME [options] PATH...\n"
    "  -t, --target TARGET     object format and machine (default i386-windows):\n"
    "                          %s\n"
    "  -m, --module NAME       object module file name (default: LABEL.obj, or LABEL.o\n"
    "                          for Linux and macOS targets)\n"
    "  -l, --label NAME        label (default: the source's file name with every '.'\n"
    "                          and ' ' made '_')\n"
    "  -a, --align N           1 2 4 8 16 ... 8192 (default 4)\n"
    "  -C, --directory DIR     folder that the files are written into (default: current)\n"
    "  -H, --header FILE       also write a C/C++ header (default for Linux and macOS\n"
    "                          targets: the module name with .h)\n"
    "      --nasm FILE         also write a NASM include\n"
    "      --no-include        write no MASM include\n"
    "  -r, --read-only         data in a read-only section\n"
    "  -z, --zero-terminate    one zero byte after the data, not counted in the size\n"
    "  -e, --end-symbol        also define LABEL_end, one past the last byte\n"
    "      --safeseh           i386-windows only: mark the object SafeSEH-compatible\n"
    "Bundles (files and folders in one module, found by path through NAME.h):\n"
    "      --bundle NAME       write NAME.obj/NAME.o and NAME.h (default -a 16)\n"
    "      --prefix P          store the PATHs that follow under P/\n"
    "      --exclude GLOB      leave out names GLOB matches (repeatable)\n"
    "      --depfile FILE      write a dependency file in make syntax\n"
    "      --export            let other modules (shared libraries) see the bundle\n"
    "  @FILE                   read more arguments from FILE, one per line\n"
    "  -h, --help              show this help\n"
    "      --version           show the version\n"
    "With several SOURCEs each gets its own derived names; -m, -l, -H and --nasm\n"
    "then cannot be given.\n";

struct Options {
  std::vector<std::string> sources;
  std::string target;
  std::string module, label, header, nasm;
  std::string align = quillbyte::kAlignments[quillbyte::kDefaultAlignmentIndex].Text;
  std::string directory;
  bool moduleGiven = false, labelGiven = false, headerGiven = false, nasmGiven = false;
  bool noInclude = false, readOnly = false, zeroTerminate = false, endSymbol = false,
       safeSeh = false;
  bool alignGiven = false;
  // Bundles: the prefix in force for each of sources, the patterns to leave out.
  std::string bundle, depfile;
  bool bundleGiven = false, depfileGiven = false, exportGiven = false;
  std::vector<std::string> prefixes, excludes;
  std::string prefix;
  bool prefixGiven = false, excludeGiven = false;
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "quillbyte: %s\nTry 'quillbyte --help' for more information.\n",
               what.c_str());
  return 2;
}

void Complain(const std::string& what) { std::fprintf(stderr, "quillbyte: %s\n", what.c_str()); }

// Matches args[i] against a value-taking option in its short ("-m NAME",
// "-mNAME") and long ("--module NAME", "--module=NAME") forms.
enum class Match { No, Yes, MissingValue };
Match TakeValue(const std::vector<std::string>& args, size_t& i, const char* shortName,
                const char* longName, std::string& value) {
  const std::string& arg = args[i];
  const std::string longForm = std::string("--") + longName;
  const std::string shortForm = shortName ? std::string("-") + shortName : std::string();
  if (arg == longForm || (!shortForm.empty() && arg == shortForm)) {
    if (i + 1 >= args.size()) return Match::MissingValue;
    value = args[++i];
    return Match::Yes;
  }
  if (arg.compare(0, longForm.size() + 1, longForm + "=") == 0) {
    value = arg.substr(longForm.size() + 1);
    return Match::Yes;
  }
  if (!shortForm.empty() && arg.size() > 2 && arg.compare(0, 2, shortForm) == 0) {
    value = arg.substr(2);
    return Match::Yes;
  }
  return Match::No;
}

// The checks of a bundle's options; returns -1 to go on, or the exit code.
int CheckBundleOptions(Options& options) {
  if (options.sources.empty()) return UsageError("no PATH given for the bundle");
  for (const auto& [given, name] : {std::pair{options.labelGiven, "-l"},
                                    {options.nasmGiven, "--nasm"}, {options.endSymbol, "-e"},
                                    {options.noInclude, "--no-include"}}) {
    if (given) {
      return UsageError(std::string(name) +
                        " is for single files; a bundle writes its module and header only");
    }
  }
  if (!options.alignGiven) options.align = quillbyte::BundleRequest().AlignmentText;
  if (quillbyte::FindAlignment(options.align) == nullptr) {
    return UsageError("alignment '" + options.align + "' is not one of " +
                      quillbyte::AlignmentList());
  }
  if (!options.target.empty() && quillbyte::FindTarget(options.target) == nullptr) {
    return UsageError("unknown target '" + options.target + "'; the targets are " +
                      quillbyte::TargetNames());
  }
  return -1;
}

// Parses the arguments; returns -1 to go on, or the exit code.
int Parse(const std::vector<std::string>& args, Options& options) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      options.sources.push_back(arg);
      options.prefixes.push_back(options.prefix);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      std::printf(kUsage, quillbyte::TargetNames().c_str());
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "--version") {
      std::printf("quillbyte %s\n", QUILLBYTE_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    struct {
      const char* shortName;
      const char* longName;
      bool* flag;
    } const flags[] = {
        {nullptr, "no-include", &options.noInclude}, {"r", "read-only", &options.readOnly},
        {"z", "zero-terminate", &options.zeroTerminate}, {"e", "end-symbol", &options.endSymbol},
        {nullptr, "safeseh", &options.safeSeh}, {nullptr, "export", &options.exportGiven},
    };
    bool matched = false;
    for (const auto& flag : flags) {
      if (arg == std::string("--") + flag.longName ||
          (flag.shortName && arg == std::string("-") + flag.shortName)) {
        *flag.flag = true;
        matched = true;
      }
    }
    if (matched) continue;
    struct {
      const char* shortName;
      const char* longName;
      std::string* value;
      bool* given;
    } const valued[] = {
        {"t", "target", &options.target, nullptr},
        {"m", "module", &options.module, &options.moduleGiven},
        {"l", "label", &options.label, &options.labelGiven},
        {"a", "align", &options.align, nullptr},
        {"C", "directory", &options.directory, nullptr},
        {"H", "header", &options.header, &options.headerGiven},
        {nullptr, "nasm", &options.nasm, &options.nasmGiven},
        {nullptr, "bundle", &options.bundle, &options.bundleGiven},
        {nullptr, "prefix", &options.prefix, &options.prefixGiven},
        {nullptr, "depfile", &options.depfile, &options.depfileGiven},
    };
    std::string pattern;
    const Match exclude = TakeValue(args, i, nullptr, "exclude", pattern);
    if (exclude == Match::MissingValue) return UsageError("option '" + arg + "' needs a value");
    if (exclude == Match::Yes) {
      options.excludes.push_back(pattern);
      options.excludeGiven = true;
      continue;
    }
    for (const auto& option : valued) {
      const Match match = TakeValue(args, i, option.shortName, option.longName, *option.value);
      if (match == Match::MissingValue) return UsageError("option '" + arg + "' needs a value");
      if (match == Match::Yes) {
        if (option.given != nullptr) *option.given = true;
        if (option.value == &options.align) options.alignGiven = true;
        matched = true;
        break;
      }
    }
    if (!matched) return UsageError("unknown option '" + arg + "'");
  }
  if (options.bundleGiven) return CheckBundleOptions(options);
  for (const auto& [given, name] : {std::pair{options.prefixGiven, "--prefix"},
                                    {options.excludeGiven, "--exclude"},
                                    {options.depfileGiven, "--depfile"},
                                    {options.exportGiven, "--export"}}) {
    if (given) return UsageError(std::string(name) + " is for bundles: give --bundle NAME");
  }
  if (options.sources.empty()) return UsageError("no SOURCE file given");
  if (options.sources.size() > 1) {
    for (const auto& [given, name] : {std::pair{options.moduleGiven, "-m"},
                                      {options.labelGiven, "-l"}, {options.headerGiven, "-H"},
                                      {options.nasmGiven, "--nasm"}}) {
      if (given) {
        return UsageError(std::string(name) +
                          " names one file, but several SOURCEs were given; each gets its own "
                          "derived names");
      }
    }
  }
  if (quillbyte::FindAlignment(options.align) == nullptr) {
    return UsageError("alignment '" + options.align + "' is not one of " +
                      quillbyte::AlignmentList());
  }
  if (!options.target.empty() && quillbyte::FindTarget(options.target) == nullptr) {
    return UsageError("unknown target '" + options.target + "'; the targets are " +
                      quillbyte::TargetNames());
  }
  return -1;
}

quillbyte::AssemblyRequest RequestFor(const Options& options, const std::string& source) {
  const quillbyte::TargetInfo& target =
      options.target.empty() ? quillbyte::DefaultTarget() : *quillbyte::FindTarget(options.target);
  const quillbyte::DerivedNames names = quillbyte::DeriveNamesFromAnyPath(source.c_str());
  quillbyte::AssemblyRequest request;
  request.SourceFile = source;
  request.LabelName = options.labelGiven ? options.label : names.LabelName;
  request.ModuleName =
      options.moduleGiven ? options.module : request.LabelName + target.ModuleSuffix;
  request.AlignmentText = options.align;
  request.TargetName = target.Name;
  request.NoInclude = options.noInclude;
  request.HeaderName = options.header;
  request.NasmName = options.nasm;
  request.ReadOnly = options.readOnly;
  request.ZeroTerminate = options.zeroTerminate;
  request.EndSymbol = options.endSymbol;
  request.SafeSeh = options.safeSeh;
  return request;
}

// Replaces each @FILE before "--" with the lines of FILE, one argument a
// line (a last line may lack its line end; CR LF line ends are taken too);
// @FILE inside FILE is read in turn. False with a message when a file cannot
// be read or they refer to each other.
bool ExpandResponseFiles(const std::vector<std::string>& args, std::vector<std::string>& expanded,
                         std::vector<std::string>& reading, std::string& error) {
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (optionsEnded || arg.size() < 2 || arg[0] != '@') {
      if (arg == "--") optionsEnded = true;
      expanded.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(1);
    if (std::find(reading.begin(), reading.end(), name) != reading.end()) {
      error = "the response file '" + name + "' reads itself in turn";
      return false;
    }
    std::ifstream in(std::filesystem::u8path(name), std::ios::binary);
    if (!in) {
      error = "cannot read the response file '" + name + "': " + std::strerror(errno);
      return false;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (lines.empty() && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
      lines.push_back(line);
    }
    if (in.bad()) {
      error = "cannot read the response file '" + name + "'";
      return false;
    }
    reading.push_back(name);
    const size_t before = expanded.size();
    if (!ExpandResponseFiles(lines, expanded, reading, error)) return false;
    reading.pop_back();
    for (size_t k = before; k < expanded.size() && !optionsEnded; ++k) {
      if (expanded[k] == "--") optionsEnded = true;
    }
  }
  return true;
}

// Writes a bundle of the PATHs and prints its report.
int RunBundle(const Options& options, const std::vector<std::string>& paths) {
  quillbyte::BundleRequest request;
  request.BundleName = options.bundle;
  for (size_t k = 0; k < paths.size(); ++k) request.Sources.push_back({paths[k], options.prefixes[k]});
  request.Excludes = options.excludes;
  request.TargetName = options.target;
  request.AlignmentText = options.align;
  request.ModuleName = options.module;
  request.HeaderName = options.header;
  request.DepfileName = options.depfile;
  request.ReadOnly = options.readOnly;
  request.ZeroTerminate = options.zeroTerminate;
  request.SafeSeh = options.safeSeh;
  request.Export = options.exportGiven;
  quillbyte::AssemblyReport report;
  try {
    report = quillbyte::AssembleBundle(request);
  } catch (const std::bad_alloc&) {
    report.Failure = "not enough memory for the bundle '" + options.bundle + "'";
  }
  if (!report.Succeeded) {
    Complain(report.Failure);
    return 1;
  }
  for (const std::string& line : report.Lines) std::printf("%s\n", line.c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Complain(std::string("cannot write the report to standard output: ") + std::strerror(errno));
    return 1;
  }
  return 0;
}

int Run(const std::vector<std::string>& given) {
  std::vector<std::string> args, reading;
  std::string error;
  if (!ExpandResponseFiles(given, args, reading, error)) return UsageError(error);
  Options options;
  const int parsed = Parse(args, options);
  if (parsed >= 0) return parsed;

  std::vector<std::string> sources = options.sources;
  if (!options.directory.empty()) {
    // The files are named relative to the target folder; the sources stay
    // relative to where we were started, which must still exist.
    for (std::string& source : sources) {
      std::error_code failure;
      const std::filesystem::path absolute =
          std::filesystem::absolute(std::filesystem::u8path(source), failure);
      if (failure) {
        Complain("cannot find source '" + source + "' from the current folder: " +
                 failure.message());
        return 1;
      }
      source = absolute.u8string();
    }
    std::error_code failure;
    std::filesystem::current_path(std::filesystem::u8path(options.directory), failure);
    if (failure) {
      Complain("cannot write into folder '" + options.directory + "': " + failure.message());
      return 1;
    }
  }

  quillbyte::RemoveTemporariesOnInterrupt();
  if (options.bundleGiven) return RunBundle(options, sources);
  int status = 0;
  // The files this run has written, so that a later source with the same
  // derived names cannot replace an earlier source's files.
  std::vector<std::pair<quillbyte::FileIdentity, std::string>> written;
  for (size_t k = 0; k < sources.size(); ++k) {
    const quillbyte::AssemblyRequest request = RequestFor(options, sources[k]);
    const std::vector<std::string> names = quillbyte::OutputNamesOf(request);
    quillbyte::AssemblyReport report;
    for (const std::string& name : names) {
      quillbyte::FileIdentity identity;
      if (!quillbyte::IdentityOf(name, identity)) continue;
      for (const auto& [earlier, source] : written) {
        if (identity == earlier && report.Failure.empty()) {
          report.Failure = "'" + name + "' was written for '" + source +
                           "' in this run already; '" + options.sources[k] +
                           "' has the same derived names, so it was left out";
        }
      }
    }
    if (report.Failure.empty()) {
      try {
        report = quillbyte::AssembleModule(request);
      } catch (const std::bad_alloc&) {
        report.Failure = "not enough memory to assemble '" + options.sources[k] + "'";
      }
    }
    if (report.Succeeded) {
      for (const std::string& name : names) {
        quillbyte::FileIdentity identity;
        if (quillbyte::IdentityOf(name, identity)) written.push_back({identity, options.sources[k]});
      }
    }
    if (!report.Succeeded) {
      Complain(report.Failure);
      status = 1;
      continue;
    }
    for (const std::string& line : report.Lines) std::printf("%s\n", line.c_str());
    if (!report.IncludeLine.empty()) {
      // The module is fine for C and linkers; only the MASM include may not assemble.
      const std::string warning = quillbyte::AssemblerNameWarning(request.LabelName);
      if (!warning.empty()) std::fprintf(stderr, "quillbyte: warning: %s\n", warning.c_str());
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Complain(std::string("cannot write the report to standard output: ") + std::strerror(errno));
    return 1;
  }
  return status;
}

}  // namespace

#ifdef _WIN32
// Arguments come as UTF-16 and go on as UTF-8, so names are never replaced
// by look-alikes from a code page; the report goes out as UTF-8 too.
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg;
    if (!quillbyte::Utf8FromWide(argv[i], arg)) {
      Complain("argument " + std::to_string(i) + " is not valid Unicode text");
      return 2;
    }
    args.push_back(arg);
  }
  return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
