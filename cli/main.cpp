// quillbyte: the command-line front end. Writes the object module and the MASM
// include file for one source file and prints the four result lines.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "assembly.h"
#include "names.h"
#include "object_module.h"

namespace {

const char* const kUsage =
    "usage: quillbyte [options] SOURCE\n"
    "  -m, --module NAME     object module file name   (default: derived from SOURCE)\n"
    "  -l, --label NAME      label                     (default: derived from SOURCE)\n"
    "  -a, --align N         1 2 4 8 16 ... 8192       (default 4)\n"
    "  -C, --directory DIR   folder that both files are written into (default: current)\n"
    "  -h, --help            show this help\n"
    "      --version         show the version\n";

struct Options {
  std::string source;
  std::string module;
  std::string label;
  std::string align = "4";
  std::string directory;
  bool moduleGiven = false;
  bool labelGiven = false;
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "quillbyte: %s\nTry 'quillbyte --help' for more information.\n",
               what.c_str());
  return 2;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "quillbyte: %s\n", what.c_str());
  return 1;
}

// Matches argv[i] against a value-taking option in its short ("-m NAME",
// "-mNAME") and long ("--module NAME", "--module=NAME") forms.
enum class Match { No, Yes, MissingValue };
Match TakeValue(int argc, char** argv, int& i, const char* shortName, const char* longName,
                std::string& value) {
  const std::string arg = argv[i];
  const std::string longForm = std::string("--") + longName;
  const std::string shortForm = std::string("-") + shortName;
  if (arg == longForm || arg == shortForm) {
    if (i + 1 >= argc) return Match::MissingValue;
    value = argv[++i];
    return Match::Yes;
  }
  if (arg.compare(0, longForm.size() + 1, longForm + "=") == 0) {
    value = arg.substr(longForm.size() + 1);
    return Match::Yes;
  }
  if (arg.size() > 2 && arg.compare(0, 2, shortForm) == 0) {
    value = arg.substr(2);
    return Match::Yes;
  }
  return Match::No;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!options.source.empty()) return UsageError("more than one SOURCE given: '" + arg + "'");
      options.source = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("quillbyte %s\n", QUILLBYTE_VERSION);
      return 0;
    }
    struct {
      const char* shortName;
      const char* longName;
      std::string* value;
      bool* given;
    } const valued[] = {
        {"m", "module", &options.module, &options.moduleGiven},
        {"l", "label", &options.label, &options.labelGiven},
        {"a", "align", &options.align, nullptr},
        {"C", "directory", &options.directory, nullptr},
    };
    bool matched = false;
    for (const auto& option : valued) {
      const Match match = TakeValue(argc, argv, i, option.shortName, option.longName, *option.value);
      if (match == Match::MissingValue) return UsageError("option '" + arg + "' needs a value");
      if (match == Match::Yes) {
        if (option.given != nullptr) *option.given = true;
        matched = true;
        break;
      }
    }
    if (!matched) return UsageError("unknown option '" + arg + "'");
  }
  if (options.source.empty()) return UsageError("no SOURCE file given");
  if (quillbyte::AlignmentFlag(options.align.c_str()) == 0) {
    return UsageError("alignment '" + options.align +
                      "' is not one of 1 2 4 8 16 32 64 128 256 512 1024 2048 4096 8192");
  }

  const quillbyte::DerivedNames names = quillbyte::DeriveNamesFromAnyPath(options.source.c_str());
  quillbyte::AssemblyRequest request;
  request.SourceFile = options.source;
  request.ModuleName = options.moduleGiven ? options.module : names.ModuleName;
  request.LabelName = options.labelGiven ? options.label : names.LabelName;
  request.AlignmentText = options.align;

  if (!options.directory.empty()) {
    // Both files are named relative to the target folder; the source stays
    // relative to where we were started.
    std::error_code failure;
    const std::filesystem::path source = std::filesystem::absolute(options.source, failure);
    if (!failure) request.SourceFile = source.string();
    std::filesystem::current_path(options.directory, failure);
    if (failure) {
      return Fail("cannot write into folder '" + options.directory + "': " + failure.message());
    }
  }

  quillbyte::AssemblyReport report;
  try {
    report = quillbyte::AssembleModule(request);
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory to assemble '" + options.source + "'");
  }
  if (!report.Succeeded) return Fail(report.Failure);
  std::printf("%s\n%s\n%s\n%s\n", report.SizeLine.c_str(), report.AlignmentLine.c_str(),
              report.IncludeLine.c_str(), report.ModuleLine.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
