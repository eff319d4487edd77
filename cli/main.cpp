// quillbyte: the command-line front end. For each source file, writes the
// object module and the files that name its data, and prints the report.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
    "      --visibility V      hidden: the symbols are never exported from a shared\n"
    "                          library or DLL the module is linked into; default: as\n"
    "                          any global symbol (the default)\n"
    "      --size-symbol       also define LABEL_size, an absolute symbol whose value\n"
    "                          is the byte count (the default, except i386-windows)\n"
    "      --no-size-symbol    define no LABEL_size symbol\n"
    "      --section NAME      the data's section (Mach-O: SEGMENT,section)\n"
    "      --float-abi ABI     ARM and RISC-V ELF: soft, hard (RISC-V: also single);\n"
    "                          default soft for bare metal, hard for Linux\n"
    "      --list-targets      list the targets: name, format, machine\n"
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
  std::string visibility = "default";
  std::string section, floatAbi;
  bool sizeSymbol = false, noSizeSymbol = false;
  bool moduleGiven = false, labelGiven = false, headerGiven = false, nasmGiven = false;
  bool noInclude = false, readOnly = false, zeroTerminate = false, endSymbol = false,
       safeSeh = false;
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

// Parses the arguments; returns -1 to go on, or the exit code.
int Parse(const std::vector<std::string>& args, Options& options) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      options.sources.push_back(arg);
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
    if (arg == "--list-targets") {
      int count = 0;
      const quillbyte::TargetInfo* targets = quillbyte::Targets(count);
      for (int k = 0; k < count; ++k) {
        std::printf("%s %s %s\n", targets[k].Name, quillbyte::FormatName(targets[k].Format),
                    targets[k].MachineName);
      }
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
        {nullptr, "safeseh", &options.safeSeh},
        {nullptr, "size-symbol", &options.sizeSymbol},
        {nullptr, "no-size-symbol", &options.noSizeSymbol},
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
        {nullptr, "visibility", &options.visibility, nullptr},
        {nullptr, "section", &options.section, nullptr},
        {nullptr, "float-abi", &options.floatAbi, nullptr},
    };
    for (const auto& option : valued) {
      const Match match = TakeValue(args, i, option.shortName, option.longName, *option.value);
      if (match == Match::MissingValue) return UsageError("option '" + arg + "' needs a value");
      if (match == Match::Yes) {
        if (option.given != nullptr) *option.given = true;
        matched = true;
        break;
      }
    }
    if (!matched) return UsageError("unknown option '" + arg + "'");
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
  if (options.sizeSymbol && options.noSizeSymbol) {
    return UsageError("--size-symbol and --no-size-symbol cannot both be given");
  }
  if (options.visibility != "default" && options.visibility != "hidden") {
    return UsageError("visibility '" + options.visibility + "' is not one of hidden, default");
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
  request.Hidden = options.visibility == "hidden";
  if (options.sizeSymbol) request.SizeSymbol = true;
  if (options.noSizeSymbol) request.SizeSymbol = false;
  request.FloatAbiText = options.floatAbi;
  request.SectionName = options.section;
  return request;
}

int Run(const std::vector<std::string>& args) {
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
      const std::string warning = quillbyte::AssemblerNameWarning(
          request.LabelName, quillbyte::FindTarget(request.TargetName)->Masm);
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
