// The target list and the "C header" box: the files each choice writes, the machine the module is
// for, and one result line per file written; the defaults write what the window always wrote.
#include <algorithm>
#include <string>
#include <vector>

#include "assembly.h"
#include "window_fixture.h"

using namespace uitest;

namespace {

void Choose(int target, bool header) {
  SendMessageW(TargetKindList, CB_SETCURSEL, target, 0);
  SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(IDC_TARGET_KIND, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(TargetKindList));
  if ((SendMessageW(HeaderBox, BM_GETCHECK, 0, 0) == BST_CHECKED) != header) {
    SendMessageW(HeaderBox, BM_CLICK, 0, 0);
  }
}

TEST_F(MainWindowTest, TargetAndHeaderChoicesWriteTheirFilesAndReportEach) {
  const std::vector<std::string> kTargets = {"i386 Windows + MASM", "x64 Windows + MASM",
                                             "ARM64 Windows"};
  ASSERT_EQ(SendMessageW(TargetKindList, CB_GETCOUNT, 0, 0), 3);
  for (int i = 0; i < 3; ++i) {
    wchar_t item[64] = {};
    SendMessageW(TargetKindList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(Utf8(item), kTargets[static_cast<size_t>(i)]);
  }

  const struct {
    const char* Name;
    int Target;
    bool Header;
    uint16_t Machine;
    std::vector<std::string> Files;  // in the order the result lines name them, the module last
  } kCases[] = {
      // The defaults: exactly what the window has always written.
      {"i386, no header", 0, false, 0x014C, {"Include file 'abc.inc'", "Module file 'abc.obj'"}},
      {"i386 with header",
       0,
       true,
       0x014C,
       {"Include file 'abc.inc'", "Header file 'abc.h'", "Module file 'abc.obj'"}},
      {"x64, no header", 1, false, 0x8664, {"Include file 'abc.inc'", "Module file 'abc.obj'"}},
      {"x64 with header",
       1,
       true,
       0x8664,
       {"Include file 'abc.inc'", "Header file 'abc.h'", "Module file 'abc.obj'"}},
      {"ARM64, no header", 2, false, 0xAA64, {"Module file 'abc.obj'"}},
      {"ARM64 with header", 2, true, 0xAA64, {"Header file 'abc.h'", "Module file 'abc.obj'"}},
  };
  TempFolder sources("src");
  TempFolder target("out");
  uitest::WriteBytes(sources / "abc", "abc");
  MakeReady(sources / "abc", target.Path());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    for (const std::string& earlier : FolderEntries(target.Path())) {
      DeleteFileW(Wide(target / earlier).c_str());
    }
    Choose(c.Target, c.Header);
    MessageBoxView box = Assemble();
    ASSERT_TRUE(box.Caption.empty()) << box.Text;

    std::vector<std::string> lines = {"Raw data size : 3 bytes",
                                      "Module written with 4 byte alignment"};
    std::vector<std::string> names;
    for (const std::string& file : c.Files) {
      lines.push_back(file + " written to disk");
      names.push_back(file.substr(file.find('\'') + 1, file.rfind('\'') - file.find('\'') - 1));
    }
    while (lines.size() < static_cast<size_t>(kResultLineCount)) lines.push_back("");
    EXPECT_EQ(ResultTexts(), lines);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FolderEntries(target.Path()), names);
    EXPECT_EQ(MachineOf(ReadBytes(target / "abc.obj")), c.Machine);
    if (c.Header) {
      const std::string header = ReadBytes(target / "abc.h");
      EXPECT_NE(header.find("abc[]"), std::string::npos) << header;
      EXPECT_NE(header.find("abc_size"), std::string::npos) << header;
    }
  }
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());
}

}  // namespace

namespace {

// The header the window writes is named as the command line names a header it derives for the
// same module name: the module's spelling kept, its last suffix replaced.
TEST_F(MainWindowTest, HeaderIsNamedAsTheCommandLineNamesIt) {
  const struct {
    const char* Module;
    const char* Include;
    const char* Header;
  } kCases[] = {
      {"abc.obj", "abc.inc", "abc.h"},
      {"Data.OBJ", "data.inc", "Data.h"},
      {"a.obj.obj", "a.inc", "a.obj.h"},
      {"pic.bin", "pic.bin.inc", "pic.h"},
  };
  TempFolder sources("src");
  TempFolder target("out");
  uitest::WriteBytes(sources / "abc", "abc");
  MakeReady(sources / "abc", target.Path());
  Choose(0, true);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Module);
    for (const std::string& earlier : FolderEntries(target.Path())) {
      DeleteFileW(Wide(target / earlier).c_str());
    }
    SetWindowTextA(ModuleNameField, c.Module);
    SetWindowTextA(LabelNameField, "abc");
    MessageBoxView box = Assemble();
    ASSERT_TRUE(box.Caption.empty()) << box.Text;
    EXPECT_EQ(ShownText(ResultLines[3]), std::string("Header file '") + c.Header + "' written to disk");
    std::vector<std::string> names = {c.Module, c.Include, c.Header};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FolderEntries(target.Path()), names);

    // The command line derives a header where the target has one by default.
    quillbyte::AssemblyRequest request;
    request.ModuleName = c.Module;
    request.LabelName = "abc";
    request.AlignmentText = "4";
    request.TargetName = "x86_64-linux";
    const std::vector<std::string> outputs = quillbyte::OutputNamesOf(request);
    EXPECT_EQ(outputs, (std::vector<std::string>{c.Header, c.Module}));
  }
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());
}

}  // namespace
