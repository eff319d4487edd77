// Whole assembly runs on real files in a temporary folder: what is written, what
// is reported, and that failures leave the folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "assembly.h"
#include "source_texts.h"
#include "coff_reader.h"
#include "test_files.h"

namespace fs = std::filesystem;
using quillbyte::Assemble;
using quillbyte::AssemblyReport;
using quillbyte::AssemblyRequest;

namespace {

using test_files::Put;
using test_files::Slurp;
using test_files::Snapshot;

// Each test runs in its own fresh folder from the fixture base. The tests treat relative names
// such as "abc" as living in folder_, which is also the folder that Snapshot lists.
class AssemblyTest : public test_files::InFreshFolder {
 protected:
  // Builds a single-file request. The alignment stays text, as typed, so refused values such as
  // "3" reach Assemble unparsed and it must report them itself.
  static AssemblyRequest Request(const std::string& source, const std::string& module,
                                 const std::string& label, const std::string& align = "4") {
    AssemblyRequest request;
    request.SourceFile = source;
    request.ModuleName = module;
    request.LabelName = label;
    request.AlignmentText = align;
    return request;
  }
};

// Five fixed lines of 57 bytes each, CRLF included, 285 bytes in all. The substr(5 * 57) and size
// checks below rely on this count.
const char* const kIncludeHead =
    "; -----------------------------------------------------\r\n"
    "; Include the contents of this file in your source file\r\n"
    "; to access the data as an OFFSET and use the equate as\r\n"
    "; the byte count for the file data in the object module\r\n"
    "; -----------------------------------------------------\r\n";

}  // namespace

TEST_F(AssemblyTest, WritesBothFilesAndReportsThem) {
  // Each row gives the source bytes, the names and label used, and what the run must write and
  // report. The rows cover an upper-case ".OBJ" (lower-cased in "data.inc"), a name with no
  // extension, ".obj" inside a name ("my.objects.obj" expects "myects.inc"), an empty source, and
  // a 100-character label.
  struct Case {
    std::string content, module, label, align;
    std::string wantInclude;
    std::string wantSizeLine, wantAlignmentLine;
  } const cases[] = {
      {"abc", "abc.obj", "abc", "4", "abc.inc", "Raw data size : 3 bytes",
       "Module written with 4 byte alignment"},
      {"0123456789", "Data.OBJ", "Data", "8192", "data.inc", "Raw data size : 10 bytes",
       "Module written with 8192 byte alignment"},
      {"z", "blob", "blob", "1", "blob.inc", "Raw data size : 1 bytes",
       "Module written with 1 byte alignment"},
      {"xy", "my.objects.obj", "my", "64", "myects.inc", "Raw data size : 2 bytes",
       "Module written with 64 byte alignment"},
      {"", "empty.obj", "e", "2", "empty.inc", "Raw data size : 0 bytes",
       "Module written with 2 byte alignment"},
      {"long", "long.obj", std::string(100, 'L'), "16", "long.inc", "Raw data size : 4 bytes",
       "Module written with 16 byte alignment"},
  };
  // Each round rewrites the same source name and removes its outputs at the end, so every round
  // starts with only the source in the folder.
  for (const Case& c : cases) {
    SCOPED_TRACE("module " + c.module);
    Put("source.bin", c.content);
    const AssemblyReport report = Assemble(Request("source.bin", c.module, c.label, c.align));
    // ASSERT inside the loop stops the whole test at the first failing row, since later checks
    // would only read missing files.
    ASSERT_TRUE(report.Succeeded) << report.Failure;
    // The report holds exactly four lines in this order: size, alignment, include file, module
    // file.
    EXPECT_EQ(report.Lines, (std::vector<std::string>{
                                c.wantSizeLine, c.wantAlignmentLine,
                                "Include file '" + c.wantInclude + "' written to disk",
                                "Module file '" + c.module + "' written to disk"}));

    // The module is read back with the separate reader in coff_reader.h. Its section data must be
    // the exact source bytes, and its symbol the label with a leading underscore.
    const CoffView module = ReadCoff(Slurp(c.module));
    ASSERT_TRUE(module.ok) << module.problem;
    EXPECT_EQ(module.data, c.content);
    EXPECT_EQ(module.symbolName, "_" + c.label);
    const std::string include = Slurp(c.wantInclude);
    const std::string size = std::to_string(c.content.size());
    // The include text is the fixed head, then an EXTERNDEF line for the label, then an equate
    // named ln_ plus the label whose value is the byte count in decimal.
    EXPECT_EQ(include, kIncludeHead + ("EXTERNDEF " + c.label + ":DWORD\r\n") +
                           ("ln_" + c.label + " equ <" + size + ">\r\n"));
    // 315 is the 285-byte head plus 18 fixed bytes of the EXTERNDEF line and 12 of the equate
    // line. For label "abc" and size "3" that gives 315 + 6 + 1 = 322, the size the next test
    // checks.
    EXPECT_EQ(include.size(), 315 + 2 * c.label.size() + size.size());
    fs::remove(c.module);
    fs::remove(c.wantInclude);
    // With both outputs removed, a count of one shows that the run left no temporary file beside
    // the source.
    EXPECT_EQ(Snapshot(folder_).size(), 1u) << "something besides the source was left behind";
  }
}

// A fixed example with a 3-byte source and label "abc". Its include size, 322, is traced in the
// check above.
TEST_F(AssemblyTest, WorkedExampleFiles) {
  Put("abc", "abc");
  const AssemblyReport report = Assemble(Request("abc", "abc.obj", "abc"));
  ASSERT_TRUE(report.Succeeded) << report.Failure;
  EXPECT_EQ(fs::file_size("abc.obj"), 146u);
  EXPECT_EQ(fs::file_size("abc.inc"), 322u);
  // Skipping the 285-byte head leaves only the two lines that depend on the label and size.
  EXPECT_EQ(Slurp("abc.inc").substr(5 * 57), "EXTERNDEF abc:DWORD\r\nln_abc equ <3>\r\n");
}

// The first run writes a 5000-byte source with a long label. The second, with a 1-byte source and
// label "x", must leave files of the smaller size, with nothing left over from the first.
TEST_F(AssemblyTest, SecondRunReplacesBothFiles) {
  Put("src", std::string(5000, 'a'));
  ASSERT_TRUE(Assemble(Request("src", "out.obj", "first_label_that_is_long")).Succeeded);
  Put("src", "b");
#ifndef _WIN32
  // Who may read the earlier files carries over to the new ones.
  fs::permissions("out.obj", fs::perms::owner_read | fs::perms::owner_write);
  // The two files get different modes, so a swap or a reset of either would show in the checks
  // below.
  fs::permissions("out.inc", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  const AssemblyReport report = Assemble(Request("src", "out.obj", "x"));
  ASSERT_TRUE(report.Succeeded) << report.Failure;
  EXPECT_EQ(fs::file_size("out.obj"), 144u);
  EXPECT_EQ(Slurp("out.inc"), std::string(kIncludeHead) + "EXTERNDEF x:DWORD\r\nln_x equ <1>\r\n");
  // Three entries (src, out.obj, out.inc) means no temporary file was left beside the outputs.
  EXPECT_EQ(Snapshot(folder_).size(), 3u);
#ifndef _WIN32
  EXPECT_EQ(fs::status("out.obj").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status("out.inc").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
}

// A run again over outputs that already hold what it would write: the headers
// are always left as they are (time stamp too), the module only when asked,
// for single files and bundles alike; new bytes always replace both.
TEST_F(AssemblyTest, UnchangedOutputsKeepTheirTimeWhenAsked) {
  // bundle picks the request form and keep sets KeepUnchanged. moduleKept and headerKept say
  // whether each output must still carry the backdated time after the second run.
  struct Case {
    bool bundle, keep;
    std::string second;  // the source's text for the second run
    bool moduleKept, headerKept;
  } const cases[] = {
      {false, false, "same", false, true}, {false, true, "same", true, true},
      {false, true, "diff", false, true},  {false, true, "longer", false, false},
      {true, false, "same", false, true},  {true, true, "same", true, true},
      {true, true, "diff", false, true},
  };
  // Whole seconds, which every file system keeps as they are.
  const fs::file_time_type old = std::chrono::time_point_cast<std::chrono::seconds>(
      fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
  // Every row starts from an empty folder and removes all it made at the end. The first run always
  // reads "same".
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bundle ? "bundle" : "file") + (c.keep ? ", kept" : "") +
                 ", second run '" + c.second + "'");
    fs::create_directories("in");
    Put("in/data.txt", "same");
    // Both request forms are expected to write assets.o and assets.h for the same target, so the
    // checks below can name the same two files in every row.
    const auto run = [&] {
      if (c.bundle) {
        quillbyte::AssemblyRequest request;
        request.Bundle.emplace();
        request.Bundle->BundleName = "assets";
        request.Bundle->Sources = {{"in", ""}};
        request.TargetName = "x86_64-linux";
        request.KeepUnchanged = c.keep;
        return quillbyte::Assemble(request);
      }
      AssemblyRequest request = Request("in/data.txt", "assets.o", "assets");
      request.TargetName = "x86_64-linux";
      request.HeaderName = "assets.h";
      request.KeepUnchanged = c.keep;
      return Assemble(request);
    };
    AssemblyReport report = run();
    ASSERT_TRUE(report.Succeeded) << report.Failure;
    // Backdating both outputs after the first run lets an equal time after the second run show
    // that the file was not written again.
    fs::last_write_time("assets.o", old);
    fs::last_write_time("assets.h", old);
    const std::string module = Slurp("assets.o");
    // "same" and "diff" are both four bytes long. "longer" is the only second text of another
    // length, and the only row where the header must be rewritten.
    Put("in/data.txt", c.second);
    report = run();
    ASSERT_TRUE(report.Succeeded) << report.Failure;
    EXPECT_EQ(fs::last_write_time("assets.o") == old, c.moduleKept);
    EXPECT_EQ(fs::last_write_time("assets.h") == old, c.headerKept);
    // The module's bytes must match the first run's exactly when the source text is unchanged,
    // whatever keep says.
    EXPECT_EQ(Slurp("assets.o") == module, c.second == "same");
    fs::remove_all("in");
    fs::remove("assets.o");
    fs::remove("assets.h");
    // With the inputs and both outputs removed, any entry left would be a stray temporary file.
    EXPECT_TRUE(Snapshot(folder_).empty()) << "a temporary file was left behind";
  }
}

// Each refused or failed run names the problem and changes nothing on disk.
TEST_F(AssemblyTest, FailuresLeaveTheFolderAsItWas) {
  Put("abc", "abc");
  // A source whose name is what the include file for "pic.obj" would be called. The row for it
  // must be refused, because writing the include would overwrite the source.
  Put("pic.inc", "source that looks like an include file");
  Put("keep.obj", "OLD MODULE");
  Put("keep.inc", "OLD INCLUDE");
  fs::create_directories("folder");
  // A folder named busy.inc stops the include file for busy.obj from being written. busy.obj's old
  // content must then survive too.
  fs::create_directories("busy.inc");
  Put("busy.obj", "OLD BUSY");
  // The same file as "abc" but spelled as an absolute path. The run must still see that the module
  // would replace the source.
  const std::string absolute = (folder_ / "abc").string();
  // Each row is a request that must be refused, and a fragment its failure text must contain.
  struct Case {
    AssemblyRequest request;
    std::string wantInFailure;
  } const cases[] = {
      {Request("missing.bin", "keep.obj", "x"), "missing.bin"},
      {Request("folder", "keep.obj", "x"), "folder"},
      {Request("abc", "", "x"), "no module name"},
      {Request("abc", "abc", "x"), "names the source"},
      {Request("abc", absolute, "x"), "names the source"},
      {Request("pic.inc", "pic.obj", "x"), "'pic.inc' names the source"},
      {Request("abc", "keep.obj", "two\r\nlines"), "control character"},
      {Request("abc", "keep.obj", "tab\there"), "control character"},
      {Request("abc", "keep.obj", "del\x7f"), "control character"},
      {Request("abc", "keep.obj", ""), "no label"},
      {Request("abc", "keep.obj", "  \t "), "no label"},
      {Request("abc", "line\nbreak.obj", "x"), "control character"},
      {Request("abc", "keep\x7f.obj", "x"), "control character"},
      {Request("abc", "keep.obj", "x", "3"), "alignment '3'"},
      {Request("abc", "no/such/folder/x.obj", "x"), "x.obj"},
      // The include file cannot replace a folder: the module must not change either.
      {Request("abc", "busy.obj", "x"), "busy.inc"},
  };
  // Taken once after setup. Every row must leave the folder equal to it.
  const auto before = Snapshot(folder_);
  for (const Case& c : cases) {
    SCOPED_TRACE("source '" + c.request.SourceFile + "', module '" + c.request.ModuleName + "'");
    const AssemblyReport report = Assemble(c.request);
    EXPECT_FALSE(report.Succeeded);
    EXPECT_NE(report.Failure.find(c.wantInFailure), std::string::npos)
        << "have: " << report.Failure << "\nwant it to mention: " << c.wantInFailure;
    // A failed run reports no progress lines, not even for steps done before the failure.
    EXPECT_TRUE(report.Lines.empty());
    EXPECT_EQ(Snapshot(folder_), before);
  }
}

// A failure says, as values, which sources and paths to bundle its sentence names, so that a
// front end never reads the sentence to find out; a failure about anything else names none.
TEST_F(AssemblyTest, FailuresListTheSourcesTheyName) {
  Put("abc", "abc");
  fs::create_directories("folder");
  fs::create_directories("web/a");
  fs::create_directories("web/b");
  fs::create_directories("big");
  Put("web/a/x.txt", "1");
  Put("web/b/x.txt", "2");
  // Each file is 2^32 + 1 bytes, one more than a 32-bit count (at most 4294967295) can hold.
  // resize_file makes it sparse, without writing 4 GiB.
  for (const char* huge : {"huge.bin", "big/huge.bin"}) {
    {
      // The inner scope closes the stream, so the empty file exists before it is resized.
      std::ofstream create(huge, std::ios::binary);
    }
    std::error_code sparse;
    fs::resize_file(huge, (uint64_t{1} << 32) + 1, sparse);
    ASSERT_FALSE(sparse) << "cannot make a 4 GiB sparse file here: " << sparse.message();
  }
  // Builds a bundle request named "assets" with no target set, for the bundle rows below.
  const auto bundle = [](std::vector<quillbyte::BundleSource> sources, std::string module,
                         std::vector<std::string> excludes, std::string compress = "") {
    AssemblyRequest request;
    request.ModuleName = std::move(module);
    request.Bundle.emplace();
    request.Bundle->BundleName = "assets";
    request.Bundle->Sources = std::move(sources);
    request.Bundle->Excludes = std::move(excludes);
    request.Bundle->Compress = std::move(compress);
    return request;
  };
  struct Case {
    const char* name;
    AssemblyRequest request;
    // Expected names in sorted order, because the run's own order is not checked.
    std::vector<std::string> names;
  } const cases[] = {
      {"a missing source", Request("missing.bin", "m.obj", "x"), {"missing.bin"}},
      {"a folder as the source", Request("folder", "m.obj", "x"), {"folder"}},
      {"the module over the source", Request("abc", "abc", "x"), {"abc"}},
      {"a source too large while it is copied", Request("huge.bin", "huge.obj", "h"),
       {"huge.bin"}},
      {"no module name", Request("abc", "", "x"), {}},
      {"no label", Request("abc", "m.obj", ""), {}},
      {"an unknown alignment", Request("abc", "m.obj", "x", "3"), {}},
      {"a module in a missing folder", Request("abc", "no/such/m.obj", "x"), {}},
      {"a missing path to bundle", bundle({{"nothere", ""}}, "m.o", {}), {"nothere"}},
      {"the module inside the bundled folder", bundle({{"web", ""}}, "web/m.o", {}), {"web"}},
      {"two files stored under one name", bundle({{"web/a", ""}, {"web/b", ""}}, "m.o", {}),
       {(fs::path("web/a") / "x.txt").string(), (fs::path("web/b") / "x.txt").string()}},
      {"an empty pattern", bundle({{"web", ""}}, "m.o", {""}), {}},
      {"a file too large to compress", bundle({{"big", ""}}, "m.o", {}, "gzip"),
       {(fs::path("big") / "huge.bin").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AssemblyReport report = Assemble(c.request);
    ASSERT_FALSE(report.Succeeded);
    // Sorted so the comparison does not depend on the order the run lists them in.
    std::vector<std::string> names = report.FailureNames;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << report.Failure;
    // Each listed name must also appear, in single quotes, in the failure sentence.
    for (const std::string& name : names) {
      EXPECT_NE(report.Failure.find("'" + name + "'"), std::string::npos)
          << report.Failure << "\ndoes not name " << name;
    }
  }
}

TEST_F(AssemblyTest, SourceTooLargeForTheFormat) {
  {
    std::ofstream create("huge.bin", std::ios::binary);
  }
  std::error_code sparse;
  // 2^32 + 1 bytes: too many for the 32-bit raw-size field that the reader's rawSize shows.
  fs::resize_file("huge.bin", (uint64_t{1} << 32) + 1, sparse);
  ASSERT_FALSE(sparse) << "cannot make a 4 GiB sparse file here: " << sparse.message();
  const AssemblyReport report = Assemble(Request("huge.bin", "huge.obj", "h"));
  EXPECT_FALSE(report.Succeeded);
  EXPECT_NE(report.Failure.find("too large"), std::string::npos) << report.Failure;
  // Neither output may appear, not even the include file, which holds no section data.
  EXPECT_FALSE(fs::exists("huge.obj"));
  EXPECT_FALSE(fs::exists("huge.inc"));
}

// 3000000000 is above 2147483647, so a signed 32-bit conversion would print a negative number. The
// equate must show the unsigned value.
TEST(IncludeFile, SizesFrom2To31UpAreUnsigned) {
  quillbyte::ObjectOptions options;
  options.LabelName = "big";
  EXPECT_NE(quillbyte::MasmIncludeText(options, 3000000000u).find("ln_big equ <3000000000>\r\n"),
            std::string::npos);
}

// Only the file-name part is lower-cased: the folder is the user's, as typed.
TEST(IncludeFile, NameKeepsTheFolderPart) {
  struct {
    const char* module;
    const char* want;
  } const cases[] = {
      {"Out/Data.obj", "Out/data.inc"},
      {"..obj", "..inc"},
      {"My.Obj.OBJ", "my.inc"},
#ifdef _WIN32
      {"Dir\\My.Obj.OBJ", "Dir\\my.inc"},
      {"C:Data.OBJ", "C:data.inc"},
#else
      {"Dir\\My.Obj.OBJ", "dir\\my.inc"},  // a backslash is part of a POSIX file name
#endif
  };
  // Only the file-name part is lower-cased. ".obj" is dropped as the rows show: "My.Obj.OBJ"
  // becomes "my.inc", and "..obj" becomes "..inc".
  for (const auto& c : cases) EXPECT_EQ(quillbyte::IncludeFileNameFor(c.module), c.want) << c.module;
}

// The header's derived name keeps the module's spelling and drops only its
// last suffix; a dot in a folder's name is no suffix.
TEST(HeaderFile, NameReplacesTheLastSuffixOfTheFileName) {
  struct {
    const char* module;
    const char* want;
  } const cases[] = {
      {"abc.obj", "abc.h"},
      {"My.Data.OBJ", "My.Data.h"},
      {"a.obj.obj", "a.obj.h"},
      {"logo_png.o", "logo_png.h"},
      {"noext", "noext.h"},
      {"v1.2/data", "v1.2/data.h"},
      {"Out/.obj", "Out/.obj.h"},
#ifdef _WIN32
      {"v1.2\\Data", "v1.2\\Data.h"},
      {"C:Data.OBJ", "C:Data.h"},
#endif
  };
  // "Out/.obj" has no suffix, because a name that starts with a dot keeps that dot as part of its
  // stem, so ".h" is appended.
  for (const auto& c : cases) EXPECT_EQ(quillbyte::HeaderFileNameFor(c.module), c.want) << c.module;
}

// What stands at a target name decides: a folder, pipe, device or a broken
// link is never replaced, nor a read-only file; a link to a regular file is
// replaced as a link, and the file it points to stays as it was.
TEST_F(AssemblyTest, TargetNamesThatAreNoOrdinaryFile) {
  Put("abc", "abc");
  Put("elsewhere.obj", "POINTED TO");
  fs::create_directories("dir.obj/inside");
  fs::create_directories("Out");
  Put("ro.obj", "READ-ONLY MODULE");
  Put("ro2.obj", "WRITABLE");
  Put("ro2.inc", "READ-ONLY INCLUDE");
  // The write bits for owner, group and others; removing them makes a file read-only for every
  // writer.
  const auto readOnly = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions("ro.obj", readOnly, fs::perm_options::remove);
  fs::permissions("ro2.inc", readOnly, fs::perm_options::remove);
  struct Case {
    std::string module, wantInFailure;
  };
  // ro2.obj itself is writable, but its include file is not. The run must refuse before it changes
  // the module.
  std::vector<Case> cases = {
      {"dir.obj", "'dir.obj': it is a folder"},
      {"ro.obj", "'ro.obj': the file is read-only"},
      {"ro2.obj", "'ro2.inc': the file is read-only"},
  };
#ifndef _WIN32
  // A named pipe at the module's name, which must be refused rather than opened and written.
  ASSERT_EQ(mkfifo("fifo.obj", 0644), 0);
  fs::create_symlink("/dev/null", "null.obj");
  // A link whose target does not exist must be refused, not followed to create nowhere.obj.
  fs::create_symlink("nowhere.obj", "broken.obj");
  cases.push_back({"fifo.obj", "'fifo.obj': it is a pipe"});
  cases.push_back({"null.obj", "'null.obj': it is a device"});
  cases.push_back({"broken.obj", "'broken.obj': it is a symbolic link to nothing"});
#endif
  // Taken after every odd target exists. Each refused row must leave the folder equal to it.
  const auto before = Snapshot(folder_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const AssemblyReport report = Assemble(Request("abc", c.module, "x"));
    EXPECT_FALSE(report.Succeeded);
    EXPECT_NE(report.Failure.find(c.wantInFailure), std::string::npos) << report.Failure;
    EXPECT_EQ(Snapshot(folder_), before);
  }
  // Restores owner write, so no read-only file stays in the folder once the refused rows are done.
  fs::permissions("ro.obj", fs::perms::owner_write, fs::perm_options::add);
  fs::permissions("ro2.inc", fs::perms::owner_write, fs::perm_options::add);

#ifndef _WIN32
  fs::create_symlink("elsewhere.obj", "link.obj");
  const AssemblyReport linked = Assemble(Request("abc", "link.obj", "x"));
  ASSERT_TRUE(linked.Succeeded) << linked.Failure;
  // The link itself is replaced by an ordinary file holding the new module, while its old target
  // keeps its bytes.
  EXPECT_FALSE(fs::is_symlink("link.obj"));
  EXPECT_EQ(ReadCoff(Slurp("link.obj")).data, "abc");
  EXPECT_EQ(Slurp("elsewhere.obj"), "POINTED TO");
#endif

  // The folder part of the module name carries over to the include file.
  const AssemblyReport nested = Assemble(Request("abc", "Out/Data.obj", "Data"));
  ASSERT_TRUE(nested.Succeeded) << nested.Failure;
  EXPECT_NE(std::find(nested.Lines.begin(), nested.Lines.end(),
                      "Include file 'Out/data.inc' written to disk"),
            nested.Lines.end());
  EXPECT_TRUE(fs::exists("Out/data.inc"));
#ifndef _WIN32
  // No lower-case "out" may appear, showing that the folder part kept the case it was typed with.
  EXPECT_FALSE(fs::exists("out"));
#endif
}

#ifdef _WIN32
// Files held open by another program: the source cannot be read, a target
// cannot be replaced; either way nothing changes.
TEST_F(AssemblyTest, FilesHeldOpenElsewhere) {
  Put("held.bin", "data");
  Put("out.obj", "OLD");
  Put("out.inc", "OLD INC");
  const auto before = Snapshot(folder_);
  for (const char* held : {"held.bin", "out.obj", "out.inc"}) {
    SCOPED_TRACE(held);
    // Share mode 0 asks for exclusive access. While this handle is open, Assemble cannot open or
    // replace that file.
    HANDLE file = CreateFileA(held, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const AssemblyReport report = Assemble(Request("held.bin", "out.obj", "x"));
    // Closed straight after the run, so the next row starts with nothing held open.
    CloseHandle(file);
    EXPECT_FALSE(report.Succeeded);
    EXPECT_NE(report.Failure.find(held), std::string::npos) << report.Failure;
    EXPECT_EQ(Snapshot(folder_), before);
  }
}
#endif
