// quillbyte: the command-line front end. For each source file, writes the
// object module and the files that name its data, and prints the report; or
// writes one bundle of files and folders with its header.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "alignment.h"
#include "assembly.h"
#include "file_io.h"
#include "media_types.h"
#include "names.h"
#include "object_format.h"
#include "text.h"

namespace {

// The name messages start with: the program as it was started, without its
// folder (and without ".exe" on Windows).
std::string programName = "quillbyte";

struct Options {
  std::vector<std::string> sources;
  std::string target, module, label, header, nasm, directory;
  std::string align = quillbyte::kDefaultAlignment.Text;
  bool targetGiven = false, moduleGiven = false, labelGiven = false, headerGiven = false,
       nasmGiven = false;
  bool noInclude = false, readOnly = false, zeroTerminate = false, endSymbol = false,
       safeSeh = false, quiet = false, noSync = false, keepUnchanged = false, help = false,
       version = false;
  bool alignGiven = false;
  // Bundles: the prefix in force for each of sources, and the patterns of
  // names to leave out.
  std::string bundle, prefix, depfile;
  std::vector<std::string> prefixes, excludes;
  bool bundleGiven = false, prefixGiven = false, depfileGiven = false, exportGiven = false;
  bool prefixAfterLast = false;  // a --prefix that no PATH follows
  std::string visibility = "default", section, floatAbi;
  bool sizeSymbol = false, noSizeSymbol = false, listTargets = false, visibilityGiven = false,
       sectionGiven = false;
  bool listFromStandardInput = false;  // --files-from -
  // What an option that does its work as it is read (--files-from) found
  // wrong; the reading stops there.
  std::string problem;
  // Bundles: what the index records of each file besides its bytes.
  std::string hash;
  std::vector<std::string> typeRules;
  bool hashGiven = false, mtime = false;
  // Bundles: how the files are stored.
  std::string compress, compressLevel, compressMinGain;
  bool compressGiven = false;
};

void ReadFileList(Options& options, const std::string& list);

// One option of the command line; Value is null for options that take none.
struct OptionSpec {
  char Short;  // 0: long form only
  const char* Long;
  const char* Value;  // what the usage text calls its value, or null
  void (*Apply)(Options&, const std::string&);
  const char* Help;  // one or more lines of at most 52 columns, '\n' between
};

const OptionSpec kOptions[] = {
    {'t', "target", "TARGET",
     [](Options& o, const std::string& v) { o.target = v, o.targetGiven = true; },
     "object format and machine (default\n{default}); one of:"},
    {'m', "module", "NAME",
     [](Options& o, const std::string& v) { o.module = v, o.moduleGiven = true; },
     "object module file name (default: LABEL{coff}\nfor Windows targets, LABEL{other} for the "
     "others)"},
    {'l', "label", "NAME",
     [](Options& o, const std::string& v) { o.label = v, o.labelGiven = true; },
     "label (default: the source's file name with\nevery '.' and ' ' made '_'; 'stdin' for -)"},
    {'a', "align", "N", [](Options& o, const std::string& v) { o.align = v, o.alignGiven = true; },
     "1 2 4 8 16 ... 8192, and for ELF, Mach-O and\nwasm on to 65536 (default {align}; "
     "{bundle-align} for bundles)"},
    {'C', "directory", "DIR", [](Options& o, const std::string& v) { o.directory = v; },
     "folder the files are written into\n(default: the current folder)"},
    {'H', "header", "FILE",
     [](Options& o, const std::string& v) { o.header = v, o.headerGiven = true; },
     "also write a C/C++ header (default for all\nbut Windows targets: the module name with .h)"},
    {0, "nasm", "FILE", [](Options& o, const std::string& v) { o.nasm = v, o.nasmGiven = true; },
     "also write a NASM include"},
    {0, "no-include", nullptr, [](Options& o, const std::string&) { o.noInclude = true; },
     "write no MASM include"},
    {'r', "read-only", nullptr, [](Options& o, const std::string&) { o.readOnly = true; },
     "data in a read-only section"},
    {'z', "zero-terminate", nullptr, [](Options& o, const std::string&) { o.zeroTerminate = true; },
     "one zero byte after the data, not counted"},
    {'e', "end-symbol", nullptr, [](Options& o, const std::string&) { o.endSymbol = true; },
     "also define LABEL_end, one past the last byte"},
    {0, "safeseh", nullptr, [](Options& o, const std::string&) { o.safeSeh = true; },
     "{safeseh} only: mark the object\nSafeSEH-compatible"},
    {0, "bundle", "NAME",
     [](Options& o, const std::string& v) { o.bundle = v, o.bundleGiven = true; },
     "one bundle of every PATH: NAME{coff} (NAME{other} for\nLinux and macOS targets) and NAME.h, "
     "which\nfinds the files by path"},
    {0, "prefix", "P",
     [](Options& o, const std::string& v) {
       o.prefix = v, o.prefixGiven = o.prefixAfterLast = true;
     },
     "bundles: store the PATHs that follow under P/"},
    {0, "exclude", "GLOB", [](Options& o, const std::string& v) { o.excludes.push_back(v); },
     "bundles: leave out names GLOB matches (a GLOB\nwith '/' matches whole paths, else names)"},
    {0, "depfile", "FILE",
     [](Options& o, const std::string& v) { o.depfile = v, o.depfileGiven = true; },
     "bundles: write a dependency file for make\nand Ninja"},
    {0, "export", nullptr, [](Options& o, const std::string&) { o.exportGiven = true; },
     "bundles: let other modules (shared libraries,\nDLLs) see the bundle's symbol"},
    // What a bundle records of each file besides its bytes.
    {0, "hash", "METHOD", [](Options& o, const std::string& v) { o.hash = v, o.hashGiven = true; },
     "bundles: record each file's digest and ETag:\nsha256, or none (the default)"},
    {0, "type", "EXT=TYPE", [](Options& o, const std::string& v) { o.typeRules.push_back(v); },
     "bundles: the media type of files named *.EXT\n(repeatable; adds to or overrides the table)"},
    {0, "mtime", nullptr, [](Options& o, const std::string&) { o.mtime = true; },
     "bundles: record each file's modification\ntime, at most SOURCE_DATE_EPOCH if it is set"},
    // Bundles: compression.
    {0, "compress", "METHOD",
     [](Options& o, const std::string& v) { o.compress = v, o.compressGiven = true; },
     "bundles: gzip stores each file that shrinks\nenough as one gzip member; none (the\ndefault) "
     "stores every file as it is"},
    {0, "compress-level", "N",
     [](Options& o, const std::string& v) { o.compressLevel = v, o.compressGiven = true; },
     "bundles: gzip's level, 1 (fastest) to 9\n(smallest); default 6"},
    {0, "compress-min-gain", "P",
     [](Options& o, const std::string& v) { o.compressMinGain = v, o.compressGiven = true; },
     "bundles: store a file compressed only when\nthat saves at least P percent (default 10)"},
    // End of compression.
    {0, "visibility", "V",
     [](Options& o, const std::string& v) { o.visibility = v, o.visibilityGiven = true; },
     "hidden: the symbols are never exported from a\nshared library or DLL; default: as "
     "any\nglobal symbol (the default)"},
    {0, "size-symbol", nullptr, [](Options& o, const std::string&) { o.sizeSymbol = true; },
     "also define LABEL_size, a read-only size_t\nholding the byte count (the default, "
     "except\n{size-on-request})"},
    {0, "no-size-symbol", nullptr, [](Options& o, const std::string&) { o.noSizeSymbol = true; },
     "define no LABEL_size symbol"},
    {0, "section", "NAME",
     [](Options& o, const std::string& v) { o.section = v, o.sectionGiven = true; },
     "the data's section (Mach-O: SEGMENT,section)"},
    {0, "float-abi", "ABI", [](Options& o, const std::string& v) { o.floatAbi = v; },
     "ARM and RISC-V ELF: soft, hard (RISC-V also\nsingle); default soft for bare metal, hard\nfor "
     "Linux"},
    {0, "files-from", "FILE", [](Options& o, const std::string& v) { ReadFileList(o, v); },
     "more SOURCEs or PATHs from FILE, one a line,\nas they stand ('-': standard input)"},
    {0, "list-targets", nullptr, [](Options& o, const std::string&) { o.listTargets = true; },
     "list the targets: name, format, machine"},
    {'q', "quiet", nullptr, [](Options& o, const std::string&) { o.quiet = true; },
     "print only errors and warnings"},
    {0, "no-sync", nullptr, [](Options& o, const std::string&) { o.noSync = true; },
     "do not wait until the files are on the disk\n(for builds: faster, not crash-safe)"},
    {0, "keep-unchanged", nullptr, [](Options& o, const std::string&) { o.keepUnchanged = true; },
     "leave the module as it is, time stamp too,\nwhen its bytes would not change, as the\nheaders "
     "always are (for Ninja's restat; make\nneeds the new time stamp)"},
    {'h', "help", nullptr, [](Options& o, const std::string&) { o.help = true; }, "show this help"},
    {0, "version", nullptr, [](Options& o, const std::string&) { o.version = true; },
     "show the version"},
};

void Complain(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", programName.c_str(), what.c_str());
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", programName.c_str(),
               what.c_str(), programName.c_str());
  return 2;
}

// Whether standard error is a terminal, and how many columns it has (80 when
// it does not say).
bool StandardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

int TerminalColumns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    return info.srWindow.Right - info.srWindow.Left + 1;
  }
#else
  struct winsize size;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  return 80;
}

// One line on standard error that says how far the work has come, redrawn in
// place. Only on a terminal (a log or a pipe would fill with redrawn lines),
// only once the work has lasted about a second (short runs stay as quiet as
// ever), at most ten times a second, and never wider than the terminal, which
// would break the line and leave its copies behind. Wiped before anything else
// is printed.
class ProgressLine {
 public:
  explicit ProgressLine(bool wanted)
      : wanted_(wanted && StandardErrorIsTerminal()), start_(Clock::now()) {}
  ~ProgressLine() { Wipe(); }

  // what: the run's subject ("bundle 'web'", "'big.bin'").
  void Show(const std::string& what, const quillbyte::RunProgress& progress) {
    if (!wanted_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    if (shown_ > 0 && now - drawn_ < std::chrono::milliseconds(100)) return;
    drawn_ = now;
    std::string line = programName + ": " + what + ": " + quillbyte::ProgressText(progress);
    // A share only where the whole is known: not for a pipe, nor while folders are walked.
    if (progress.FilesTotal > 1 || progress.SourceSize != 0) {
      line += " (" + std::to_string(quillbyte::ProgressPermille(progress) / 10) + "%)";
    }
    const size_t room = static_cast<size_t>(TerminalColumns() > 1 ? TerminalColumns() - 1 : 1);
    if (line.size() > room) {
      size_t cut = room;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line.resize(cut);
    }
    // Blanks over what a longer line before left.
    const size_t width = line.size();
    if (width < shown_) line.append(shown_ - width, ' ');
    std::fprintf(stderr, "\r%s", line.c_str());
    if (width < shown_) std::fprintf(stderr, "\r%s", line.substr(0, width).c_str());
    std::fflush(stderr);
    shown_ = width;
  }

  void Wipe() {
    if (shown_ == 0) return;
    std::fprintf(stderr, "\r%s\r", std::string(shown_, ' ').c_str());
    std::fflush(stderr);
    shown_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool wanted_;
  Clock::time_point start_;
  Clock::time_point drawn_;
  size_t shown_ = 0;  // bytes of the line on the terminal
};

// Words joined by ", " into lines that start with indent and end before
// column 80.
std::string Wrapped(const std::vector<std::string>& words, const std::string& indent) {
  std::string text, line = indent;
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string word = words[k] + (k + 1 < words.size() ? "," : "");
    if (line.size() > indent.size() && line.size() + 1 + word.size() > 79) {
      text += line + "\n";
      line = indent;
    }
    if (line.size() > indent.size()) line += ' ';
    line += word;
  }
  return text + line + "\n";
}

// The help of an option with the facts it names taken from the target and
// alignment tables: {default} the default target, {safeseh} the targets
// --safeseh applies to, {size-on-request} those that define LABEL_size only
// when asked, {coff} and {other} the module suffixes of COFF targets and of
// the others, {align} and {bundle-align} the default alignments.
std::string WithTableFacts(std::string help) {
  std::string safeSeh, sizeOnRequest, coff, other;
  int count = 0;
  const quillbyte::TargetInfo* targets = quillbyte::Targets(count);
  for (int k = 0; k < count; ++k) {
    const quillbyte::TargetInfo& target = targets[k];
    if (target.SafeSehOffered) safeSeh += (safeSeh.empty() ? "" : ", ") + std::string(target.Name);
    if (target.SizeSymbol == quillbyte::SizeSymbolUse::OnRequest) {
      sizeOnRequest += (sizeOnRequest.empty() ? "" : ", ") + std::string(target.Name);
    }
    std::string& suffix = target.Format == quillbyte::ObjectFormat::Coff ? coff : other;
    if (suffix.empty()) suffix = target.ModuleSuffix;
  }
  const std::pair<const char*, std::string> facts[] = {
      {"{default}", quillbyte::DefaultTarget().Name},
      {"{safeseh}", safeSeh},
      {"{size-on-request}", sizeOnRequest},
      {"{coff}", coff},
      {"{other}", other},
      {"{align}", quillbyte::kDefaultAlignment.Text},
      {"{bundle-align}", quillbyte::kDefaultBundleAlignment.Text},
  };
  for (const auto& fact : facts) {
    for (size_t at = help.find(fact.first); at != std::string::npos;
         at = help.find(fact.first, at + fact.second.size())) {
      help.replace(at, std::strlen(fact.first), fact.second);
    }
  }
  return help;
}

std::string UsageText() {
  const std::string indent(26, ' ');
  std::string text = "Usage: " + programName + " [options] SOURCE...\n" + "       " + programName +
                     " --bundle NAME [options] PATH...\n";
  for (const OptionSpec& option : kOptions) {
    std::string left = option.Short ? std::string("  -") + option.Short + ", " : "      ";
    left += std::string("--") + option.Long;
    if (option.Value != nullptr) left += std::string(" ") + option.Value;
    left.resize(indent.size() - 2 > left.size() ? indent.size() - 2 : left.size(), ' ');
    std::string help = WithTableFacts(option.Help);
    for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
      help.insert(at + 1, indent);
    }
    text += left + "  " + help + "\n";
    if (std::strcmp(option.Long, "target") == 0) {
      std::vector<std::string> names;
      int count = 0;
      const quillbyte::TargetInfo* targets = quillbyte::Targets(count);
      for (int k = 0; k < count; ++k) names.push_back(targets[k].Name);
      text += Wrapped(names, indent);
    }
  }
  text +=
      "SOURCE '-' is standard input. With several SOURCEs each gets its own derived\n"
      "names; -m, -l, -H and --nasm then cannot be given. A bundle's PATH is a file\n"
      "(stored under its name) or a folder (every file below it, hidden ones too,\n"
      "stored under its path relative to the folder). @FILE reads more arguments\n"
      "from FILE, split as compilers split them: white space between arguments,\n"
      "quotes ('' or \"\") around white space, a backslash before a character to\n"
      "take it as it is (\\\\ for one backslash); --files-from takes names as they\n"
      "stand. A long option may be shortened to any prefix that names only one.\n"
      "\n"
      "Report bugs to <" QUILLBYTE_BUG_ADDRESS ">.\n";
  return text;
}

// The option a long name stands for: the one of that name, else the only one
// whose name it begins, as getopt_long takes them. Null, with why, when it
// begins none or several.
const OptionSpec* FindLong(const std::string& name, std::string& why) {
  std::vector<const OptionSpec*> candidates;
  for (const OptionSpec& option : kOptions) {
    if (name == option.Long) return &option;
    if (!name.empty() && std::strncmp(option.Long, name.c_str(), name.size()) == 0) {
      candidates.push_back(&option);
    }
  }
  if (candidates.size() == 1) return candidates[0];
  if (candidates.empty()) {
    why = "unknown option " + quillbyte::QuotedShown("--" + name);
  } else {
    why = "option '--" + name + "' is ambiguous; possibilities:";
    for (const OptionSpec* option : candidates) why += std::string(" '--") + option->Long + "'";
  }
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& option : kOptions) {
    if (option.Short != 0 && option.Short == name) return &option;
  }
  return nullptr;
}

// Reads the options the GNU way: "--name VALUE", "--name=VALUE", "-n VALUE",
// "-nVALUE", several short options in one ("-rz", "-rza16"), long names
// shortened to a prefix of one ("--ta"), "--" ends the options and "-" alone
// is a SOURCE (standard input). Returns an empty text, or what is wrong.
std::string ReadOptions(const std::vector<std::string>& args, Options& options) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.sources.push_back(arg);
      options.prefixes.push_back(options.prefix);
      options.prefixAfterLast = false;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      const size_t equals = arg.find('=');
      std::string why;
      const OptionSpec* option = FindLong(
          arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2), why);
      if (option == nullptr) return why;
      if (option->Value == nullptr) {
        if (equals != std::string::npos)
          return "option '--" + std::string(option->Long) + "' takes no value";
        option->Apply(options, "");
      } else if (equals != std::string::npos) {
        option->Apply(options, arg.substr(equals + 1));
      } else if (i + 1 < args.size()) {
        option->Apply(options, args[++i]);
      } else {
        return "option '--" + std::string(option->Long) + "' needs a value";
      }
      if (!options.problem.empty()) return options.problem;
      continue;
    }
    for (size_t at = 1; at < arg.size(); ++at) {
      const OptionSpec* option = FindShort(arg[at]);
      if (option == nullptr)
        return "unknown option " + quillbyte::QuotedShown("-" + arg.substr(at, 1));
      if (option->Value == nullptr) {
        option->Apply(options, "");
        continue;
      }
      if (at + 1 < arg.size()) {
        option->Apply(options, arg.substr(at + 1));
      } else if (i + 1 < args.size()) {
        option->Apply(options, args[++i]);
      } else {
        return "option " + quillbyte::QuotedShown("-" + arg.substr(at, 1)) + " needs a value";
      }
      break;
    }
    if (!options.problem.empty()) return options.problem;
  }
  return "";
}

std::string CheckSharedOptions(const Options& options);
const quillbyte::TargetInfo& TargetOf(const Options& options);

// What a bundle's options ask for that cannot be done; empty when they go
// together. The alignment defaults to the bundles' own.
std::string CheckBundleOptions(Options& options) {
  if (options.sources.empty()) return "no PATH given for the bundle";
  if (options.prefixAfterLast) {
    return "--prefix " + quillbyte::QuotedShown(options.prefix) +
           " comes after the last PATH and would store nothing: give it before the PATHs it is for";
  }
  for (const std::string& source : options.sources) {
    if (source == "-") return "standard input ('-') cannot be bundled: give files and folders";
  }
  for (const auto& [given, name] : {std::pair{options.labelGiven, "-l"},
                                    {options.nasmGiven, "--nasm"},
                                    {options.endSymbol, "-e"},
                                    {options.noInclude, "--no-include"},
                                    {options.sizeSymbol, "--size-symbol"},
                                    {options.noSizeSymbol, "--no-size-symbol"}}) {
    if (given) {
      return std::string(name) +
             " is for single files; a bundle writes its module and header, with one symbol";
    }
  }
  if (options.visibilityGiven) {
    return "--visibility is for single files; a bundle is hidden from other modules unless "
           "--export is given";
  }
  if (!options.alignGiven) options.align = quillbyte::kDefaultBundleAlignment.Text;
  if (options.hashGiven && options.hash != "sha256" && options.hash != "none") {
    return "--hash " + quillbyte::QuotedShown(options.hash) + " is not one of sha256, none";
  }
  for (const std::string& rule : options.typeRules) {
    const std::string problem = quillbyte::MediaTypeRuleProblem(rule);
    if (!problem.empty()) return "--type " + quillbyte::QuotedShown(rule) + ": " + problem;
  }
  return "";
}

// What the options ask for that cannot be done, as a usage error; empty when
// they go together.
std::string CheckOptions(Options& options) {
  if (options.bundleGiven) {
    const std::string problem = CheckBundleOptions(options);
    return problem.empty() ? CheckSharedOptions(options) : problem;
  }
  for (const auto& [given, name] : {std::pair{options.prefixGiven, "--prefix"},
                                    {!options.excludes.empty(), "--exclude"},
                                    {options.depfileGiven, "--depfile"},
                                    {options.exportGiven, "--export"},
                                    {options.hashGiven, "--hash"},
                                    {!options.typeRules.empty(), "--type"},
                                    {options.mtime, "--mtime"},
                                    {options.compressGiven, "--compress"}}) {
    if (given) return std::string(name) + " is for bundles: give --bundle NAME";
  }
  if (options.sources.empty()) return "no SOURCE file given";
  int standardInputs = options.listFromStandardInput ? 1 : 0;
  for (const std::string& source : options.sources) standardInputs += source == "-";
  if (standardInputs > 1) return "standard input ('-') can be read only once";
  if (options.sources.size() > 1) {
    for (const auto& [given, name] : {std::pair{options.moduleGiven, "-m"},
                                      {options.labelGiven, "-l"},
                                      {options.headerGiven, "-H"},
                                      {options.nasmGiven, "--nasm"}}) {
      if (given) {
        return std::string(name) +
               " names one file, but several SOURCEs were given; each gets its own derived names";
      }
    }
  }
  return CheckSharedOptions(options);
}

// The checks single files and bundles share.
std::string CheckSharedOptions(const Options& options) {
  if (options.sizeSymbol && options.noSizeSymbol) {
    return "--size-symbol and --no-size-symbol cannot both be given";
  }
  if (options.visibility != "default" && options.visibility != "hidden") {
    return "visibility " + quillbyte::QuotedShown(options.visibility) +
           " is not one of hidden, default";
  }
  if (!options.floatAbi.empty() && !quillbyte::FindFloatAbi(options.floatAbi)) {
    return "float ABI " + quillbyte::QuotedShown(options.floatAbi) + " is not one of " +
           quillbyte::kFloatAbiNames;
  }
  if (options.targetGiven && quillbyte::FindTarget(options.target) == nullptr) {
    return "unknown target " + quillbyte::QuotedShown(options.target) + "; the targets are " +
           quillbyte::TargetNames();
  }
  // Which alignments there are depends on the target's format.
  const std::string problem = quillbyte::AlignmentProblem(options.align, TargetOf(options));
  if (!problem.empty()) return problem;
  if (options.sectionGiven && options.section.empty()) {
    return "--section needs a name; leave it out for the format's own section";
  }
  return "";
}

// The target -t names (checked by then), or the one this program is built for.
const quillbyte::TargetInfo& TargetOf(const Options& options) {
  return options.targetGiven ? *quillbyte::FindTarget(options.target) : quillbyte::DefaultTarget();
}

// Prints the lines of a finished run (unless -q) and its warnings.
void PrintReport(const Options& options, const quillbyte::AssemblyReport& report) {
  if (!options.quiet) {
    for (const std::string& line : report.Lines) std::printf("%s\n", line.c_str());
  }
  for (const quillbyte::Warning& warning : report.Warnings) {
    Complain("warning: " + quillbyte::WarningText(warning));
  }
}

// The request for one run: of one SOURCE (paths holds it alone), or with
// --bundle of all the PATHs.
quillbyte::AssemblyRequest RequestFor(const Options& options,
                                      const std::vector<std::string>& paths) {
  const quillbyte::TargetInfo& target = TargetOf(options);
  quillbyte::AssemblyRequest request;
  request.TargetName = target.Name;
  request.AlignmentText = options.align;
  request.HeaderName = options.header;
  request.ReadOnly = options.readOnly;
  request.ZeroTerminate = options.zeroTerminate;
  request.SafeSeh = options.safeSeh;
  request.NoSync = options.noSync;
  request.KeepUnchanged = options.keepUnchanged;
  request.FloatAbiText = options.floatAbi;
  request.SectionName = options.section;
  if (options.bundleGiven) {
    quillbyte::BundleOptions& bundle = request.Bundle.emplace();
    bundle.BundleName = options.bundle;
    for (size_t k = 0; k < paths.size(); ++k)
      bundle.Sources.push_back({paths[k], options.prefixes[k]});
    bundle.Excludes = options.excludes;
    request.ModuleName = options.module;
    bundle.DepfileName = options.depfile;
    if (!options.directory.empty()) {
      // The build tool that reads the dependency file names the module from
      // where the run started, not from the folder -C went into.
      const std::string module =
          options.module.empty() ? options.bundle + target.ModuleSuffix : options.module;
      bundle.DepfileTarget =
          (std::filesystem::u8path(options.directory) / std::filesystem::u8path(module)).u8string();
    }
    bundle.Export = options.exportGiven;
    bundle.Hash = options.hash;
    bundle.MediaTypeRules = options.typeRules;
    bundle.Mtime = options.mtime;
    bundle.Compress = options.compress;
    bundle.CompressLevel = options.compressLevel;
    bundle.CompressMinGain = options.compressMinGain;
    return request;
  }
  const std::string& source = paths.front();
  request.FromStandardInput = source == "-";
  request.SourceFile = source;
  if (options.labelGiven) {
    request.LabelName = options.label;
  } else if (request.FromStandardInput) {
    request.LabelName = "stdin";
  } else {
    request.LabelName = quillbyte::DeriveNamesFromAnyPath(source.c_str()).LabelName;
  }
  request.ModuleName =
      options.moduleGiven ? options.module : request.LabelName + target.ModuleSuffix;
  request.NoInclude = options.noInclude;
  request.NasmName = options.nasm;
  request.EndSymbol = options.endSymbol;
  request.Hidden = options.visibility == "hidden";
  if (options.sizeSymbol) request.SizeSymbol = true;
  if (options.noSizeSymbol) request.SizeSymbol = false;
  return request;
}

// Writes what standard output still holds; false (with a message) when it
// cannot be written, e.g. to a full disk.
bool FlushStandardOutput(const char* what) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  Complain(std::string("cannot write ") + what + " to standard output: " + std::strerror(errno));
  return false;
}

// With -C the files are named relative to the target folder, while the
// sources stay relative to where the program was started, which must still
// exist. False (with a message) when either cannot be done.
bool EnterTargetFolder(const std::string& directory, std::vector<std::string>& sources) {
  for (std::string& source : sources) {
    if (source == "-") continue;
    std::error_code failure;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::u8path(source), failure);
    if (failure) {
      Complain("cannot find source " + quillbyte::QuotedShown(source) +
               " from the current folder: " + failure.message());
      return false;
    }
    source = absolute.u8string();
  }
  std::error_code failure;
  std::filesystem::current_path(std::filesystem::u8path(directory), failure);
  if (failure) {
    Complain("cannot write into folder " + quillbyte::QuotedShown(directory) + ": " +
             failure.message());
    return false;
  }
  return true;
}

// The files one run has written, so that a later source with the same
// derived names never replaces an earlier source's files.
class WrittenFiles {
 public:
  // Why source must be left out, or the empty text.
  std::string Conflict(const std::vector<std::string>& names, const std::string& source) const {
    for (const std::string& name : names) {
      quillbyte::FileIdentity identity;
      if (!quillbyte::IdentityOf(name, identity)) continue;
      for (const auto& [earlier, by] : written_) {
        if (identity == earlier) {
          return quillbyte::QuotedShown(name) + " was written for " + quillbyte::Quoted(by) +
                 " in this run already; " + quillbyte::Quoted(source) +
                 " has the same derived names, so it was left out";
        }
      }
    }
    return "";
  }
  void Add(const std::vector<std::string>& names, const std::string& source) {
    for (const std::string& name : names) {
      quillbyte::FileIdentity identity;
      if (quillbyte::IdentityOf(name, identity)) written_.push_back({identity, source});
    }
  }

 private:
  std::vector<std::pair<quillbyte::FileIdentity, std::string>> written_;
};

// Runs the request with its progress shown as what; a run that memory
// does not suffice for fails with outOfMemory.
quillbyte::AssemblyReport RunShown(const quillbyte::AssemblyRequest& request,
                                   const std::string& what, const std::string& outOfMemory,
                                   ProgressLine& progress) {
  quillbyte::AssemblyReport report;
  quillbyte::RunControl control;
  control.Progress = [&](const quillbyte::RunProgress& done) { progress.Show(what, done); };
  try {
    report = quillbyte::Assemble(request, &control);
  } catch (const std::bad_alloc&) {
    report = quillbyte::AssemblyReport();
    report.Failure = outOfMemory;
  }
  progress.Wipe();
  return report;
}

// Assembles one source and prints its report; false when it failed.
bool AssembleOne(const Options& options, const std::string& source, const std::string& shownName,
                 WrittenFiles& written, ProgressLine& progress) {
  const quillbyte::AssemblyRequest request = RequestFor(options, {source});
  const std::vector<std::string> names = quillbyte::OutputNamesOf(request);
  quillbyte::AssemblyReport report;
  report.Failure = written.Conflict(names, shownName);
  if (report.Failure.empty()) {
    report = RunShown(request, quillbyte::Quoted(shownName),
                      "not enough memory to assemble '" + shownName + "'", progress);
  } else {
    progress.Wipe();
  }
  if (!report.Succeeded) {
    Complain(report.Failure +
             (report.SuggestedLabel.empty() ? "" : " (-l " + report.SuggestedLabel + ")"));
    return false;
  }
  written.Add(names, shownName);
  PrintReport(options, report);
  return true;
}

// Writes one bundle of the paths and prints its report; false when it failed.
bool AssembleBundle(const Options& options, const std::vector<std::string>& paths,
                    ProgressLine& progress) {
  const quillbyte::AssemblyReport report = RunShown(
      RequestFor(options, paths), "bundle " + quillbyte::QuotedShown(options.bundle),
      "not enough memory for the bundle " + quillbyte::QuotedShown(options.bundle), progress);
  if (!report.Succeeded) {
    Complain(report.Failure);
    return false;
  }
  PrintReport(options, report);
  return true;
}

// Splits the text of a response file into arguments as compilers and their
// build tools write them: white space between arguments, single or double
// quotes around parts with white space, and a backslash (inside quotes too)
// before a character that stands as it is. False, with why, for a quote left
// open or a backslash at the end: the file was cut or is not meant this way.
bool SplitArgumentText(const std::string& text, std::vector<std::string>& args, std::string& why) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  size_t at = 0;
  while (true) {
    while (at < text.size() && space(text[at])) ++at;
    if (at == text.size()) return true;
    std::string arg;
    char quote = 0;
    for (; at < text.size() && (quote != 0 || !space(text[at])); ++at) {
      const char c = text[at];
      if (c == '\\') {
        if (++at == text.size()) {
          why = " ends in a backslash, which escapes nothing";
          return false;
        }
        arg += text[at];
      } else if (quote != 0) {
        if (c == quote) {
          quote = 0;
        } else {
          arg += c;
        }
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else {
        arg += c;
      }
    }
    if (quote != 0) {
      why = std::string(": a quote (") + quote + ") is not closed";
      return false;
    }
    args.push_back(arg);
  }
}

// The files whose arguments are being read, outermost first, so that a file
// that names itself, directly or through others, is refused, not read forever.
struct ArgumentFileChain {
  std::vector<quillbyte::FileIdentity> identities;
  std::vector<std::string> names;
  bool optionsEnded = false;  // a "--" was read: what follows is never expanded
};

// Replaces each "@FILE" by the arguments FILE holds (SplitArgumentText); files
// may name further files. Nothing after "--" is expanded. Returns an empty
// text, or what is wrong.
std::string ExpandArgumentFiles(const std::vector<std::string>& args,
                                std::vector<std::string>& expanded, ArgumentFileChain& chain) {
  for (const std::string& arg : args) {
    if (chain.optionsEnded || arg.size() < 2 || arg[0] != '@') {
      chain.optionsEnded = chain.optionsEnded || arg == "--";
      expanded.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(1);
    const std::string shown = "argument file " + quillbyte::QuotedShown(name);
    quillbyte::FileIdentity identity;
    if (quillbyte::IdentityOf(name, identity)) {
      for (size_t k = 0; k < chain.identities.size(); ++k) {
        if (chain.identities[k] == identity) {
          std::string through;
          for (size_t j = k + 1; j < chain.names.size(); ++j) {
            through +=
                (through.empty() ? ", through " : ", ") + quillbyte::QuotedShown(chain.names[j]);
          }
          return shown + " names itself" + through;
        }
      }
    }
    // Where the system gives no identity, a depth no real use reaches.
    if (chain.names.size() >= 64) return shown + " is nested too deeply (a loop?)";
    std::string text;
    std::string why;
    if (!quillbyte::ReadSmallFile(name, text, why)) {
      return "cannot read argument file " + quillbyte::QuotedShown(name) + ": " + why;
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<std::string> inner;
    if (!SplitArgumentText(text, inner, why)) return shown + why;
    chain.identities.push_back(identity);
    chain.names.push_back(name);
    const std::string problem = ExpandArgumentFiles(inner, expanded, chain);
    if (!problem.empty()) return problem;
    chain.identities.pop_back();
    chain.names.pop_back();
  }
  return "";
}

// Reads all of standard input into text; false, with why, when it fails.
bool ReadStandardInput(std::string& text, std::string& why) {
#ifdef _WIN32
  // The list's names are UTF-8 bytes: no CR LF or Ctrl-Z handling of the C
  // library in between.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, got);
  if (std::ferror(stdin)) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

// --files-from: the lines of list (standard input for '-') become SOURCEs or
// PATHs exactly as they stand, spaces, quotes and backslashes and all, since
// lists made by find or by a build system hold names, not shell words. A CR
// before the line end and empty lines are dropped; a name that starts with
// '-' or '@' is a name ("-" alone is standard input, as on the command line).
// A problem goes to options.problem.
void ReadFileList(Options& options, const std::string& list) {
  std::string text;
  std::string why;
  if (list == "-") {
    if (options.listFromStandardInput) {
      options.problem = "standard input ('-') can be read only once";
      return;
    }
    options.listFromStandardInput = true;
    if (!ReadStandardInput(text, why)) {
      options.problem = "cannot read the file list from standard input: " + why;
      return;
    }
  } else if (!quillbyte::ReadSmallFile(list, text, why)) {
    options.problem = "cannot read the file list " + quillbyte::QuotedShown(list) + ": " + why;
    return;
  }
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      options.sources.push_back(line);
      options.prefixes.push_back(options.prefix);
      options.prefixAfterLast = false;
    }
    start = end + 1;
  }
}

int Run(const std::vector<std::string>& given) {
  Options options;
  std::vector<std::string> args;
  ArgumentFileChain chain;
  std::string problem = ExpandArgumentFiles(given, args, chain);
  if (problem.empty()) problem = ReadOptions(args, options);
  if (problem.empty() && options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return FlushStandardOutput("the help text") ? 0 : 1;
  }
  if (problem.empty() && options.listTargets) {
    int count = 0;
    const quillbyte::TargetInfo* targets = quillbyte::Targets(count);
    for (int k = 0; k < count; ++k) {
      std::printf("%s %s %s\n", targets[k].Name, quillbyte::FormatName(targets[k].Format),
                  targets[k].MachineName);
    }
    return FlushStandardOutput("the target list") ? 0 : 1;
  }
  if (problem.empty() && options.version) {
    std::printf("quillbyte %s\nCopyright (C) %s\n%s", QUILLBYTE_VERSION, QUILLBYTE_COPYRIGHT,
                "License: the MIT License, as the LICENSE file beside this program's\n"
                "documentation gives it. This is free software: you may use, change and\n"
                "pass it on. There is NO WARRANTY, to the extent permitted by law.\n");
    return FlushStandardOutput("the version") ? 0 : 1;
  }
  if (problem.empty()) problem = CheckOptions(options);
  if (!problem.empty()) return UsageError(problem);

  std::vector<std::string> sources = options.sources;
  if (!options.directory.empty() && !EnterTargetFolder(options.directory, sources)) return 1;

  quillbyte::RemoveTemporariesOnInterrupt();
  ProgressLine progress(!options.quiet);
  if (options.bundleGiven) {
    const bool written = AssembleBundle(options, sources, progress);
    return FlushStandardOutput("the report") && written ? 0 : 1;
  }
  int status = 0;
  WrittenFiles written;
  for (size_t k = 0; k < sources.size(); ++k) {
    if (!AssembleOne(options, sources[k], quillbyte::Shown(options.sources[k]), written, progress))
      status = 1;
  }
  if (!FlushStandardOutput("the report")) return 1;
  return status;
}

// The program's name from its first argument, for messages.
std::string NameOfProgram(std::string path) {
  path.erase(0, path.find_last_of("/\\") + 1);
#ifdef _WIN32
  if (path.size() > 4 && _stricmp(path.c_str() + path.size() - 4, ".exe") == 0) {
    path.resize(path.size() - 4);
  }
#endif
  return path.empty() ? "quillbyte" : path;
}

}  // namespace

#ifdef _WIN32
// Arguments come as UTF-16 and go on as UTF-8, so names are never replaced
// by look-alikes from a code page; the report goes out as UTF-8 too.
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::string name;
  if (argc > 0 && quillbyte::Utf8FromWide(argv[0], name)) programName = NameOfProgram(name);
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
int main(int argc, char** argv) {
  if (argc > 0) programName = NameOfProgram(argv[0]);
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
