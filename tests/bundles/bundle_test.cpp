// Bundles made from real folders in a temporary folder: the index read back
// from the module of each format, the names and their order, what is left
// out, what is refused (with nothing written), and the dependency file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "assembly.h"
#include "bundle_list.h"
#include "depfile.h"
#include "format_readers.h"
#include "object_format.h"
#include "test_files.h"

namespace fs = std::filesystem;
using quillbyte::AssemblyReport;
using quillbyte::AssemblyRequest;

namespace {

using test_files::Put;
using test_files::Slurp;
using test_files::Snapshot;

// fs::u8path reads the string as UTF-8, so the names in kTree that hold letters outside ASCII
// become the same file names on every platform, not names in the local code page.
fs::path U8(const std::string& text) { return fs::u8path(text); }

// One file as the module's index describes it.
struct StoredFile {
  // The stored name, cut from the data by the entry's name offset and length, without its zero
  // byte.
  std::string Path;
  // Where the stored bytes start, counted from the start of the module's data, which is also where
  // the index sits.
  uint64_t Offset = 0;
  std::string Bytes;
  // Stays 'x' when the data ends exactly at the file's last byte, so a check for a zero byte after
  // the data fails there instead of passing by default.
  char After = 'x';  // the byte after the data, if there is one
};

// A 4-byte little-endian word at byte AT of the data; every field of the index is read this way.
uint64_t Word(const std::string& data, uint64_t at) { return format_readers::Le(data, at, 4); }

// Reads the index at the start of the module's data: the head (count,
// format, flags), then per file the name's offset and length, the stored
// bytes' offset and size, the original size and the flags, as little-endian
// words from the data's start.
std::vector<StoredFile> ReadIndex(const std::string& data, std::string& problem) {
  // Only the last problem found is kept: each check overwrites PROBLEM, and the two checks that do
  // not return let the reading go on.
  std::vector<StoredFile> files;
  // COUNT is a 32-bit word, so 16 + 48 * COUNT cannot wrap a 64-bit value; the size check below
  // can trust it.
  const uint64_t count = Word(data, 0);
  // A wrong format is noted but the entries are still read, so the test can report what they hold
  // as well.
  if (Word(data, 4) != 2) problem = "the index says format " + std::to_string(Word(data, 4));
  // A 16-byte head, then 48 bytes per entry: three files need 16 + 144 = 160 bytes before any name
  // or data.
  if (16 + 48 * count > data.size()) {
    problem = "the index runs past the data";
    return files;
  }
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t entry = 16 + 48 * i;
    const uint64_t nameAt = Word(data, entry), nameLength = Word(data, entry + 4);
    const uint64_t at = Word(data, entry + 8), size = Word(data, entry + 12);
    // The name's test is ">=" because the byte just after the name, its zero byte, must lie inside
    // the data too.
    if (nameAt + nameLength >= data.size() || at + size > data.size()) {
      problem = "entry " + std::to_string(i) + " points past the data";
      return files;
    }
    if (data[nameAt + nameLength] != '\0') problem = "a name without its zero byte";
    // The word at +16 is the original size and the one at +20 the flags; a file stored as it is
    // has an original size equal to its stored size and no flags.
    if (Word(data, entry + 16) != size || Word(data, entry + 20) != 0) {
      problem = "entry " + std::to_string(i) + " is not stored as it is";
    }
    StoredFile file;
    file.Path = data.substr(nameAt, nameLength);
    file.Offset = at;
    file.Bytes = data.substr(at, size);
    // Only set when a byte follows the data; for the last file in the data it keeps its default.
    if (at + size < data.size()) file.After = data[at + size];
    files.push_back(file);
  }
  return files;
}

// Picks the reader for the target's object format. The target must be one FindTarget knows: its
// result is used without a check. Mach-O leaves the switch and is read by the last return, so the
// function returns on every path.
ObjectView ReadModule(const std::string& target, const std::string& bytes) {
  const quillbyte::TargetInfo* info = quillbyte::FindTarget(target);
  switch (info->Format) {
    case quillbyte::ObjectFormat::Coff:
      return ReadCoffObject(bytes);
    case quillbyte::ObjectFormat::Elf:
      return ReadElfObject(bytes);
    case quillbyte::ObjectFormat::Wasm:
      return ReadWasmObject(bytes);
    case quillbyte::ObjectFormat::MachO:
      break;
  }
  return ReadMachOObject(bytes);
}

class BundleTest : public test_files::InFreshFolder {
 protected:
  // The request each test starts from: one bundle named "assets" for x86_64-linux, each path a
  // source with an empty prefix, so files are stored under their paths inside the folder. Tests
  // change fields of it before calling Assemble.
  static AssemblyRequest Request(const std::vector<std::string>& paths) {
    AssemblyRequest request;
    request.Bundle.emplace();
    request.Bundle->BundleName = "assets";
    request.TargetName = "x86_64-linux";
    for (const std::string& path : paths) request.Bundle->Sources.push_back({path, ""});
    return request;
  }
};

// The tree most tests bundle: nested folders, an empty file, spaces,
// hyphens, letters outside ASCII, a hidden file and two logo.png.
const std::map<std::string, std::string> kTree = {
    {"index.html", "<html>hello</html>\n"},
    {"empty.txt", ""},
    {".hidden", "hidden files are bundled too"},
    {"img/logo.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
    {"img/app-icon.png", "icon"},
    {"img/sub folder/logo.png", "the other logo"},
    {"fonts/gr\xC3\xBC\xC3\x9F" "e.txt", "gr\xC3\xBC\xC3\x9F" "e"},
    {"fonts/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.txt", "data in Japanese"},
    {"a b/c d.txt", "spaces"},
    {"img-2/x", "a name that sorts between img and img/"},
};

void MakeTree(const std::string& root) {
  // Paths are relative, so the tree is built in the current folder.
  for (const auto& [name, content] : kTree) Put(U8(root + "/" + name), content);
}

}  // namespace

// Eight targets cover the COFF, ELF, Wasm and Mach-O readers, with alignments from 1 to 4096 and
// zero termination on for half of them.
TEST_F(BundleTest, StoresEveryFileUnderItsPathInByteOrder) {
  MakeTree("web");
  Put("notes.txt", "a single file beside the folder");
  struct Case {
    const char* target;
    const char* align;
    bool zero;
  } const cases[] = {
      {"i386-windows", "16", false},  {"x86_64-windows", "1", true},
      {"x86_64-linux", "4096", false}, {"aarch64-linux", "8", true},
      {"s390x-linux", "16", false},   {"arm-none-eabi", "4", true},
      {"aarch64-macos", "16", true},  {"wasm32", "16", false},
  };
  for (const Case& c : cases) {
    // Names the target, alignment and "-z" in every failure message, since one loop runs all the
    // cases.
    SCOPED_TRACE(std::string(c.target) + " align " + c.align + (c.zero ? " -z" : ""));
    AssemblyRequest request = Request({"web"});
    // A single file with the prefix "docs/text" is stored as "docs/text/notes.txt", which the
    // expected map below adds.
    request.Bundle->Sources.push_back({"notes.txt", "docs/text"});
    request.TargetName = c.target;
    request.AlignmentText = c.align;
    request.ZeroTerminate = c.zero;
    const AssemblyReport report = Assemble(request);
    ASSERT_TRUE(report.Succeeded) << report.Failure;
    const std::string module =
        std::string("assets") + quillbyte::FindTarget(c.target)->ModuleSuffix;
    const ObjectView view = ReadModule(c.target, Slurp(module));
    ASSERT_TRUE(view.ok) << view.problem;
    // One symbol, at the data's start, kept inside what the module is linked into.
    const std::string symbol =
        quillbyte::SymbolNameFor(*quillbyte::FindTarget(c.target), "assets_quillbyte_bundle_v2");
    const bool coff = quillbyte::FindTarget(c.target)->Format == quillbyte::ObjectFormat::Coff;
    // COFF is checked for the symbol and its "__imp_" slot, and for one relocation that fills the
    // slot; every other format for one hidden symbol.
    ASSERT_EQ(view.symbols.size(), coff ? 2u : 1u);
    EXPECT_EQ(view.symbols[0].name, symbol);
    // Value 0: the symbol points at the first byte of the data, which is where ReadIndex expects
    // the index's head.
    EXPECT_EQ(view.symbols[0].value, 0u);
    if (coff) {
      // Its import slot, holding its address, keeps it out of a DLL's exports.
      EXPECT_EQ(view.symbols[1].name, "__imp_" + symbol);
      ASSERT_EQ(view.relocations.size(), 1u);
      EXPECT_EQ(view.relocations[0].symbol, symbol);
    } else {
      EXPECT_TRUE(view.symbols[0].hidden);
    }

    std::map<std::string, std::string> want;
    for (const auto& [name, content] : kTree) want[name] = content;
    want["docs/text/notes.txt"] = "a single file beside the folder";
    std::string problem;
    const std::vector<StoredFile> files = ReadIndex(view.sectionBytes, problem);
    ASSERT_EQ(problem, "");
    // Counts agree before the loop indexes FILES by position, so files[i++] cannot run past the
    // end.
    ASSERT_EQ(files.size(), want.size());
    size_t i = 0;
    uint64_t total = 0;
    // std::map orders its keys by their bytes, as the index must.
    for (const auto& [name, content] : want) {
      // Files are taken in index order against names in map order, so this also checks the order:
      // "img-2/x" comes before "img/app-icon.png" because '-' is byte 0x2D and '/' is 0x2F.
      const StoredFile& file = files[i++];
      EXPECT_EQ(file.Path, name);
      EXPECT_EQ(file.Bytes, content) << name;
      // Offsets are counted from the data's start, so with alignment 4096 each file, even the
      // empty one, starts on a multiple of 4096.
      EXPECT_EQ(file.Offset % std::stoul(c.align), 0u) << name << " at " << file.Offset;
      // With zero termination each file's bytes are followed by a zero byte; an offset at the
      // data's very end leaves After at 'x' and fails.
      if (c.zero) {
        EXPECT_EQ(file.After, '\0') << name;
      }
      total += content.size();
    }
    ASSERT_FALSE(report.Lines.empty());
    // For this tree plus notes.txt the line reads "Bundle 'assets': 11 files, 179 bytes": ten
    // files from kTree, one beside it, and the sum of their contents.
    EXPECT_EQ(report.Lines[0], "Bundle 'assets': " + std::to_string(want.size()) + " files, " +
                                   std::to_string(total) + " bytes");
    const std::string header = Slurp("assets.h");
    // The header named after the bundle must declare a lookup function named after it too.
    EXPECT_NE(header.find("struct quillbyte_file assets_find(const char *path)"), std::string::npos);
  }
}

TEST_F(BundleTest, LeavesOutWhatThePatternsMatch) {
  MakeTree("web");
  // Walking into a left-out folder would fail on what it holds.
  Put("web/.git/config", "x");
#ifndef _WIN32
  // A pipe is refused when it is bundled (see the refusal test below), so this fails the run if
  // the left-out folder is walked into.
  ASSERT_EQ(mkfifo("web/.git/pipe", 0600), 0);
  // A name no bundle can store, left out by a pattern, is no error either
  // (folders copied from a Mac hold such "Icon\r" files).
  Put("web/Icon\r", "x");
#endif
  struct Case {
    std::vector<std::string> excludes;
    std::vector<std::string> gone;
  } const cases[] = {
      {{".git"}, {}},
      {{".git", "*.png"}, {"img/logo.png", "img/app-icon.png", "img/sub folder/logo.png"}},
      {{".git", "img/*.png"}, {"img/logo.png", "img/app-icon.png"}},
      {{".git", "img/**"}, {"img/logo.png", "img/app-icon.png", "img/sub folder/logo.png"}},
      {{".git", "**/logo.png"}, {"img/logo.png", "img/sub folder/logo.png"}},
      {{".git", "sub folder"}, {"img/sub folder/logo.png"}},
      {{".git", "[ie]*"}, {"index.html", "empty.txt", "img/logo.png", "img/app-icon.png",
                           "img/sub folder/logo.png", "img-2/x"}},
      {{".git", "gr??e.txt"}, {"fonts/gr\xC3\xBC\xC3\x9F" "e.txt"}},
      {{".git", ".*"}, {".hidden"}},
  };
  for (const Case& c : cases) {
    // The first pattern is ".git" in every case, so the last one tells the cases apart.
    SCOPED_TRACE(c.excludes.back());
    AssemblyRequest request = Request({"web"});
    // These cases expect "*.png" to leave out "img/logo.png" although PatternMatches("*.png",
    // "img/logo.png") is false below, and "sub folder" to leave out a folder two levels down: a
    // pattern can leave out a path through one of its names as well as through the whole path.
    request.Bundle->Excludes = c.excludes;
    // '?' matches the one character '\r', so "Icon\r" is left out in every case; where the file
    // was never made the pattern simply matches nothing.
    request.Bundle->Excludes.push_back("Icon?");
    const AssemblyReport report = Assemble(request);
    ASSERT_TRUE(report.Succeeded) << report.Failure;
    std::string problem;
    const ObjectView view = ReadElfObject(Slurp("assets.o"));
    std::vector<std::string> have;
    // The paths are read in the index's order and WANT is built in kTree's order, so EXPECT_EQ
    // checks the order as well as the names.
    for (const StoredFile& file : ReadIndex(view.sectionBytes, problem)) have.push_back(file.Path);
    std::vector<std::string> want;
    for (const auto& [name, content] : kTree) {
      if (std::find(c.gone.begin(), c.gone.end(), name) == c.gone.end()) want.push_back(name);
    }
    EXPECT_EQ(have, want);
  }
}

TEST_F(BundleTest, PatternsMatchAsDocumented) {
  struct Case {
    const char* pattern;
    const char* text;
    bool want;
  } const cases[] = {
      {"*.png", "logo.png", true},        {"*.png", "img/logo.png", false},
      {"img/*", "img/a", true},           {"img/*", "img/a/b", false},
      {"img/**", "img/a/b", true},        {"**/b", "b", true},
      {"**/b", "x/y/b", true},            {"**/b", "xb", false},
      {"a/**/b", "a/b", true},            {"a/**/b", "a/x/y/b", true},
      {"?", "\xC3\xBC", true},            {"?", "/", false},
      {"[a-c]x", "bx", true},             {"[!a-c]x", "bx", false},
      {"[]]", "]", true},                 {"\\*", "*", true},
      {"\\*", "a", false},                {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},           {"[\xC3\xA0-\xC3\xBF]", "\xC3\xBC", true},
      {"*x**/y", "axxy", true},           {"a**/b", "ab", true},
      {"a**/b", "axb", false},            {"a**/b", "ax/b", true},
      {"**", "a/b", true},                {"*", "a/b", false},
      {"a*", "a", true},                  {"*?", "\xC3\xBC", true},
      {"?\xC3\xBC", "\xC3\xBC\xC3\xBC", true}, {"[!a]", "\xC3\xBC", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quillbyte::PatternMatches(c.pattern, c.text), c.want)
        << "pattern " << c.pattern << ", text " << c.text;
  }
  // Refused: what cannot be read, and what could match no stored path.
  for (const char* bad : {"", "[abc", "a[", "x\ny", "img/", "*/", "/x", "/", "a//b", "./x",
                          "a/./b", "a/..", "**/"}) {
    EXPECT_NE(quillbyte::PatternProblem(bad), "") << bad;
  }
  for (const char* good : {"[a]b*", "img", "img/**", "**/x", ".x", "..x", "a/.b"}) {
    // Names that merely start with dots, such as ".x" and "..x", are accepted: only a whole "." or
    // ".." segment is refused.
    EXPECT_EQ(quillbyte::PatternProblem(good), "") << good;
  }
  // On Windows a backslash is no folder separator and no name holds one, a
  // star or a question mark: it is taken only before '[' or ']'.
#ifdef _WIN32
  for (const char* bad : {"img\\raw", "img\\*.png", "a\\\\b", "x\\"}) {
    // Each of these uses a backslash before something other than '[' or ']', or ends with one.
    EXPECT_NE(quillbyte::PatternProblem(bad), "") << bad;
  }
#endif
  // Escaped brackets are accepted on every platform, so the same pattern can name a file whose
  // name holds '[' and ']'.
  EXPECT_EQ(quillbyte::PatternProblem("\\[draft\\]*"), "");
}

// Every way the stars could split the name is never tried one by one: a
// pattern of many stars against a long name that it (nearly) matches ends at
// once, with the right answer.
TEST_F(BundleTest, ManyStarsAgainstALongNameFinish) {
  // Sixty 'a's: with 24 stars there are far too many ways to place them for a matcher that tries
  // them one by one to finish.
  const std::string as(60, 'a');
  std::string folders;  // "a/a/.../a"
  // Thirty "a" names joined by '/', 59 bytes in all.
  for (int k = 0; k < 30; ++k) folders += k == 0 ? "a" : "/a";
  const auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int k = 0; k < times; ++k) text += piece;
    return text;
  };
  struct Case {
    std::string pattern;
    std::string text;
    bool want;
  } const cases[] = {
      {repeated("*a", 24) + "b", as, false},
      {repeated("*a", 24), as, true},
      {repeated("**a", 24) + "b", as, false},
      {repeated("*a**a", 12) + "b", as, false},
      {repeated("*a**a", 12), as, true},
      {repeated("**/a", 15) + "/b", folders, false},
      {repeated("**/a", 15), folders, true},
      {repeated("*/", 29) + "*", folders, true},
      {repeated("*?", 24) + "b", as, false},
  };
  // No timer is used: a matcher that backtracks through every split would leave the test hanging
  // instead of failing.
  for (const Case& c : cases) {
    EXPECT_EQ(quillbyte::PatternMatches(c.pattern, c.text), c.want)
        << "pattern " << c.pattern << ", text " << c.text;
  }
}

TEST_F(BundleTest, RefusesWhatCannotBeBundledAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(AssemblyRequest&)> prepare;
    const char* want;  // part of the message
  };
  const std::vector<Case> cases = {
      {"a name that is no C name", [](AssemblyRequest& r) { r.Bundle->BundleName = "my-assets"; },
       "the bundle name 'my-assets' holds '-'"},
      {"a name starting with a digit", [](AssemblyRequest& r) { r.Bundle->BundleName = "3d"; },
       "the bundle name '3d' starts with a digit"},
      {"no name", [](AssemblyRequest& r) { r.Bundle->BundleName = ""; }, "the bundle name '' is empty"},
      {"a keyword", [](AssemblyRequest& r) { r.Bundle->BundleName = "class"; },
       "the bundle name 'class' is a C or C++ keyword"},
      {"the entry point's name", [](AssemblyRequest& r) { r.Bundle->BundleName = "main"; },
       "the bundle name 'main' is the name of the program's entry point"},
      {"two files stored under one name",
       [](AssemblyRequest& r) {
         // A second folder also holding img/logo.png: with empty prefixes both files would be
         // stored under the same path.
         Put("other/img/logo.png", "another");
         r.Bundle->Sources.push_back({"other", ""});
       },
       "two files would be stored as 'img/logo.png'"},
      {"a file given twice", [](AssemblyRequest& r) { r.Bundle->Sources.push_back({"web/index.html", ""}); },
       "two files would be stored as 'index.html'"},
      {"a missing path", [](AssemblyRequest& r) { r.Bundle->Sources.push_back({"nowhere", ""}); },
       "cannot bundle 'nowhere'"},
      {"a prefix that climbs", [](AssemblyRequest& r) { r.Bundle->Sources[0].Prefix = "../up"; },
       "the prefix '../up' holds '..'"},
      {"a prefix from the root", [](AssemblyRequest& r) { r.Bundle->Sources[0].Prefix = "/abs"; },
       "the prefix '/abs' starts with '/'"},
      {"an empty folder name in a prefix", [](AssemblyRequest& r) { r.Bundle->Sources[0].Prefix = "a//b"; },
       "holds an empty folder name"},
      {"a pattern without its ]", [](AssemblyRequest& r) { r.Bundle->Excludes = {"[abc"}; },
       "the pattern '[abc' has a '[' without its ']'"},
      {"a name with a C1 control character (U+0085, a line break to some readers)",
       [](AssemblyRequest&) { Put(U8("web/next\xC2\x85line"), "x"); },
       "next\\xC2\\x85line': its name holds a control character"},
      {"a prefix with a C1 control character",
       [](AssemblyRequest& r) { r.Bundle->Sources[0].Prefix = "\xC2\x9B" "1m"; },
       "the prefix '\\xC2\\x9B1m' holds a control character"},
      {"a module given as a source",
       [](AssemblyRequest& r) {
         Put("out.o", "an earlier module");
         r.Bundle->Sources.push_back({"out.o", ""});
         // The module's name is also a source's path, so writing the module would replace a file
         // the bundle reads.
         r.ModuleName = "out.o";
       },
       "names the source file"},
#ifndef _WIN32
      {"a name with a control character", [](AssemblyRequest&) { Put("web/line\nbreak", "x"); },
       "'web/line\\x0Abreak': its name holds a control character"},
      {"a name that is not UTF-8", [](AssemblyRequest&) { Put("web/latin1-\xE9t\xE9", "x"); },
       "'web/latin1-\\xE9t\\xE9': its name is not valid UTF-8"},
      {"a missing path that is not UTF-8",
       [](AssemblyRequest& r) { r.Bundle->Sources.push_back({"gone-\xFF\xC3(\xE2\x82", ""}); },
       "cannot bundle 'gone-\\xFF\\xC3(\\xE2\\x82'"},
      {"a file given with a control character in its name",
       [](AssemblyRequest& r) {
         // A control character in a file named directly, not only in one found inside a folder.
         Put("tab\there", "x");
         r.Bundle->Sources.push_back({"tab\there", ""});
       },
       "cannot bundle 'tab\\x09here': its name holds a control character"},
      {"a FIFO in a folder", [](AssemblyRequest&) { mkfifo("web/img/pipe", 0600); },
       "cannot bundle 'web/img/pipe': it is a pipe (FIFO), not a file"},
      {"a socket in a folder",
       [](AssemblyRequest&) {
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "web/socket");
         // Binding a Unix socket creates a socket file at the relative path "web/socket", and it
         // stays there after close.
         bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
         close(s);
       },
       "cannot bundle 'web/socket': it is a socket, not a file"},
      {"a device given as a path", [](AssemblyRequest& r) { r.Bundle->Sources.push_back({"/dev/null", ""}); },
       "cannot bundle '/dev/null': it is a device, not a file or folder"},
      {"a link to nothing", [](AssemblyRequest&) { fs::create_symlink("gone", "web/dangling"); },
       "cannot bundle 'web/dangling': it is a symbolic link to nothing"},
      {"a link cycle", [](AssemblyRequest&) { fs::create_directory_symlink("..", "web/img/up"); },
       "cannot bundle 'web/img/up': a symbolic link leads back to the folder 'web'"},
      {"a file that cannot be read", [](AssemblyRequest&) { fs::create_symlink("/proc/self/mem", "web/mem"); },
       "cannot read source 'web/mem'"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case rebuilds "web" and removes "other", since prepare may have added files that would
    // break the next case.
    fs::remove_all("web");
    fs::remove_all("other");
    MakeTree("web");
    // An earlier output stands in place, so the snapshot checks that a refused run neither
    // replaces nor removes it.
    Put("assets.h", "an earlier header");
    AssemblyRequest request = Request({"web"});
    c.prepare(request);
    // Taken after prepare, so the files the case itself made belong to the baseline and only what
    // Assemble does is compared.
    const auto before = Snapshot(".");
    const AssemblyReport report = Assemble(request);
    EXPECT_FALSE(report.Succeeded);
    EXPECT_NE(report.Failure.find(c.want), std::string::npos) << report.Failure;
    EXPECT_EQ(Snapshot("."), before);
    // "out.o" lies outside "web" and "other", so nothing above removes it; left in place, it would
    // stand in the later cases' snapshots.
    fs::remove("out.o");
  }
}

// Outputs that would land in a folder the bundle holds are refused the first
// time already, when no earlier output stands there yet, unless an
// exclusion leaves them out; then every run writes the same bundle.
TEST_F(BundleTest, RefusesOutputsInsideABundledFolderUnlessExcluded) {
  struct Case {
    const char* what;
    std::function<void(AssemblyRequest&)> prepare;
    // nullptr means the run must succeed, and a second run must report the same lines as the
    // first.
    const char* want;  // part of the message; nullptr: written, twice alike
  };
  const std::vector<Case> cases = {
      {"the module in the folder", [](AssemblyRequest& r) { r.ModuleName = "web/assets.o"; },
       "the Module file 'web/assets.o' would be written into 'web', a folder the bundle holds, "
       "and the next run would bundle it as 'assets.o'"},
      {"the header in a subfolder", [](AssemblyRequest& r) { r.HeaderName = "web/img/assets.h"; },
       "the Header file 'web/img/assets.h' would be written into 'web"},
      {"the dependency file, under a prefix",
       [](AssemblyRequest& r) {
         r.Bundle->Sources[0].Prefix = "site";
         r.Bundle->DepfileName = "web/assets.d";
       },
       "the next run would bundle it as 'site/assets.d'"},
      {"the folder that is the current one",
       [](AssemblyRequest& r) {
         r.Bundle->Sources = {{".", ""}};
         // Only the current folder is bundled and "web" is left out, so the outputs land in the
         // bundled folder itself and the header is refused.
         r.Bundle->Excludes = {"web"};  // everything but the outputs' own folder
       },
       "'assets.h' would be written into '.'"},
      {"the module left out by its own name",
       [](AssemblyRequest& r) {
         r.ModuleName = "web/assets.o";
         r.Bundle->Excludes = {"*.o"};
       },
       nullptr},
      {"the header in a folder left out",
       [](AssemblyRequest& r) {
         r.HeaderName = "web/img/assets.h";
         r.Bundle->Excludes = {"img"};
       },
       nullptr},
      {"the dependency file left out by its stored path",
       [](AssemblyRequest& r) {
         r.Bundle->Sources[0].Prefix = "site";
         r.Bundle->DepfileName = "web/assets.d";
         // The pattern is matched against the stored path: under the prefix "site" the file would
         // be stored as "site/assets.d".
         r.Bundle->Excludes = {"site/*.d"};
       },
       nullptr},
      {"only the header left out",
       [](AssemblyRequest& r) {
         r.ModuleName = "web/assets.o";
         r.HeaderName = "web/assets.h";
         // Leaving out one output does not cover another: the module in the same folder is still
         // refused.
         r.Bundle->Excludes = {"*.h"};
       },
       "the Module file 'web/assets.o'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything in the current folder is removed, including outputs a succeeding case wrote
    // before.
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    MakeTree("web");
    AssemblyRequest request = Request({"web"});
    c.prepare(request);
    const auto before = Snapshot(".");
    const AssemblyReport first = Assemble(request);
    if (c.want != nullptr) {
      EXPECT_FALSE(first.Succeeded);
      EXPECT_NE(first.Failure.find(c.want), std::string::npos) << first.Failure;
      EXPECT_EQ(Snapshot("."), before);
      continue;
    }
    ASSERT_TRUE(first.Succeeded) << first.Failure;
    // The first run's outputs now lie in the bundled folder; since they are left out, the second
    // run reports the same counts and sizes.
    const AssemblyReport second = Assemble(request);
    ASSERT_TRUE(second.Succeeded) << second.Failure;
    EXPECT_EQ(second.Lines, first.Lines);
  }
}

// Files over 4 GiB together (sparse: no disk is used) are refused from
// their sizes, before anything is written, with the total in the message. On
// Linux a file that cannot be read comes first, so a bundle that streamed
// before it looked at the sizes would fail on that file instead.
TEST_F(BundleTest, RefusesFilesOverAModuleTogetherBeforeWriting) {
  fs::create_directory("big");
#ifndef _WIN32
  // "0-" sorts before "a", so this unreadable file comes first in the folder.
  fs::create_symlink("/proc/self/mem", "big/0-unreadable");
#endif
  for (const char* name : {"big/a.bin", "big/b.bin"}) {
    std::ofstream(name).put('x');
    // 2560 << 20 is 2,684,354,560 bytes each; the two hold 5,368,709,120 bytes, more than 4 GiB
    // (4,294,967,296 bytes).
    fs::resize_file(name, uint64_t{2560} << 20);
  }
  AssemblyRequest request = Request({"big"});
  // A dependency file is asked for too, so the check below covers it along with the module and
  // header.
  request.Bundle->DepfileName = "assets.d";
  const AssemblyReport report = Assemble(request);
  EXPECT_FALSE(report.Succeeded);
  EXPECT_NE(report.Failure.find("the bundle is too large: its"), std::string::npos)
      << report.Failure;
  EXPECT_NE(report.Failure.find("files hold 5368709120 bytes together"), std::string::npos)
      << report.Failure;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(".")) {
    left.push_back(entry.path().filename().u8string());
  }
  // Only "big" is left: no module, header or dependency file was written, not even partly.
  EXPECT_EQ(left, std::vector<std::string>{"big"});
}

TEST_F(BundleTest, DependencyFileNamesEverySourceAndFolder) {
  MakeTree("web");
  // A name with a space, '$' and '#', each of which needs escaping in a dependency file.
  Put("cost $5 #1.txt", "odd name");
  AssemblyRequest request = Request({"web", "cost $5 #1.txt"});
  request.Bundle->DepfileName = "assets.d";
  request.ModuleName = "out dir/assets.o";
  fs::create_directory("out dir");
  const AssemblyReport report = Assemble(request);
  ASSERT_TRUE(report.Succeeded) << report.Failure;
  const std::string depfile = Slurp("assets.d");
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  // Folders are prerequisites too, written with the platform's separator, so adding or removing a
  // file in one makes the bundle out of date.
  std::vector<std::string> want = {"web", "web" + sep + "img", "web" + sep + "img" + sep + "sub folder",
                                   "web" + sep + "fonts", "web" + sep + "a b", "web" + sep + "img-2",
                                   "cost $5 #1.txt"};
  for (const auto& [name, content] : kTree) {
    std::string path = "web/" + name;
    std::replace(path.begin(), path.end(), '/', sep[0]);
    want.push_back(path);
  }
  // The rule, one prerequisite a line, then an empty rule for each of them.
  const std::string head = "out\\ dir/assets.o:";
  // rfind with start 0 only matches at the very start: the file must begin with the rule's target.
  ASSERT_EQ(depfile.rfind(head, 0), 0u) << depfile;
  // The rule ends at the first blank line; the empty rules follow it.
  const size_t end = depfile.find("\n\n");
  ASSERT_NE(end, std::string::npos) << depfile;
  std::vector<std::string> have;
  for (size_t at = head.size(); at < end;) {
    // Each prerequisite follows " \" then a newline and two spaces, five bytes in all.
    ASSERT_EQ(depfile.compare(at, 5, " \\\n  "), 0) << depfile.substr(at);
    at += 5;
    // A prerequisite ends at the next continuation or at the rule's end, whichever comes first.
    const size_t next = std::min(depfile.find(" \\\n", at), end);
    have.push_back(depfile.substr(at, next - at));
    at = next;
  }
  // The expected paths are escaped the same way the writer does it, so odd names compare as
  // written.
  for (std::string& path : want) path = quillbyte::DepfileEscaped(path);
  // Both lists are sorted, so only the set of prerequisites is compared, not their order.
  std::sort(want.begin(), want.end());
  std::sort(have.begin(), have.end());
  EXPECT_EQ(have, want);
  for (const std::string& path : want) {
    // An empty rule for each prerequisite, on its own line, keeps make from failing when that file
    // is later removed.
    EXPECT_NE(depfile.find("\n" + path + ":\n"), std::string::npos) << path;
  }
}

TEST_F(BundleTest, DependencyFilePathsAreEscapedForMakeAndNinja) {
  using quillbyte::DepfilePlace;
  constexpr DepfilePlace kPrerequisite = DepfilePlace::Prerequisite, kTarget = DepfilePlace::Target;
  struct Case {
    const char* path;
    DepfilePlace place;
    const char* want;
  } const cases[] = {
      {"plain/file.txt", kPrerequisite, "plain/file.txt"},
      {"a b", kPrerequisite, "a\\ b"},
      {"cost$5", kPrerequisite, "cost$$5"},
      {"#1", kPrerequisite, "\\#1"},
      {"x\\ y", kPrerequisite, "x\\\\\\ y"},
      {"co:lon", kPrerequisite, "co\\:lon"},
      {"100%", kPrerequisite, "100%"},
      {"100%", kTarget, "100\\%"},
      {"dir/a b:c", kTarget, "dir/a\\ b\\:c"},
#ifdef _WIN32
      {"C:\\dir\\a.txt", kPrerequisite, "C:\\dir\\a.txt"},
      {"C:\\dir\\a:b", kTarget, "C:\\dir\\a\\:b"},
      {"dir\\#1", kPrerequisite, "dir/\\#1"},
      {"dir\\$5", kPrerequisite, "dir/$$5"},
      {"C:\\", kPrerequisite, "C:/"},
#else
      {"a\\#b", kPrerequisite, "a\\\\\\#b"},
      {"end\\", kPrerequisite, "end\\\\"},
      {"back\\slash", kPrerequisite, "back\\slash"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quillbyte::DepfileEscaped(c.path, c.place), c.want) << c.path;
  }
}
