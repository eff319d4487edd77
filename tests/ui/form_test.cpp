// The main window's form and its commands, run in this process on the real window with the real
// dialogs, each driven from inside its modal loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "form.h"
#include "shell.h"
#include "ui_harness.h"
#include "window_fixture.h"

using uitest::ButtonEnabled;
using uitest::CurrentDirectory;
using uitest::Drive;
using uitest::DriveResult;
using uitest::FindDialog;
using uitest::MessageBoxView;
using uitest::ReadMessageBox;
using uitest::TempFolder;
using uitest::WindowText;
using namespace uitest;

namespace {

// Every alignment entry is chosen in turn and assembled into the same target, so each pass
// overwrites abc.obj and reads back the alignment that pass wrote.
TEST_F(MainWindowTest, EachAlignmentChoiceWritesThatAlignment) {
  EXPECT_EQ(WindowText(AlignmentList), "4") << "not the choice shown at start-up";
  // The loop below relies on these fourteen entries to map index i to 1 << i bytes, from 1 up to
  // 8192.
  ASSERT_EQ(SendMessageA(AlignmentList, CB_GETCOUNT, 0, 0), 14);
  TempFolder sources("src");
  TempFolder target("out");
  uitest::WriteBytes(sources / "abc", "abc");
  MakeReady(sources / "abc", target.Path());
  for (int i = 0; i < 14; ++i) {
    char text[32] = {};
    // CB_GETLBTEXT copies the entry's text into the buffer. Thirty-two characters leave ample room
    // for the longest entry, "8192", and its terminator.
    SendMessageA(AlignmentList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    SCOPED_TRACE(text);
    // Choices run from 1 to 8192 bytes, each twice the one before.
    EXPECT_EQ(std::string(text), std::to_string(1u << i));
    // CB_SETCURSEL sends no CBN_SELCHANGE, so this passes only if assembling reads the list's
    // current selection itself.
    SendMessageA(AlignmentList, CB_SETCURSEL, i, 0);
    // An empty caption means no message box came up; otherwise its text is printed with the
    // failure.
    MessageBoxView box = Assemble();
    ASSERT_TRUE(box.Caption.empty()) << box.Text;
    // The result line repeats the entry's own text. The section flags then hold (i + 1) << 20. For
    // example, i = 2 (4 bytes) gives 0x00300000, the value the assembly table below expects for
    // alignment 4.
    EXPECT_EQ(WindowText(ResultLines[1]), std::string("Module written with ") + text + " byte alignment");
    // The section's alignment field counts powers of two from 1 (1 byte) up.
    EXPECT_EQ(SectionFlags(uitest::ReadBytes(target / "abc.obj")) & 0x00F00000,
              static_cast<uint32_t>(i + 1) << 20);
  }
  // Choosing the target made it the current directory. This moves back to work_ so the target
  // folder is no longer current when the test ends.
  SetCurrentDirectoryA(work_.Path().c_str());
}

// Target Folder waits for a source, and Assemble waits for a target as well, so neither is enabled
// before any choice is made.
TEST_F(MainWindowTest, StartsWithOnlyOpenAboutAndExitEnabled) {
  const struct {
    int Command;
    bool Enabled;
  } kButtons[] = {{CMD_OPEN_SOURCE, true},
                  {CMD_TARGET_FOLDER, false},
                  {CMD_ASSEMBLE, false},
                  {CMD_ABOUT, true},
                  {CMD_EXIT, true}};
  // The table has no names, so the command id is printed to tell the failing row.
  for (const auto& button : kButtons) {
    EXPECT_EQ(ButtonEnabled(button.Command), button.Enabled) << "command " << button.Command;
  }
}

// A cancel must empty the result lines and leave the earlier source, the hand-typed names, the
// target line, both buttons and the directory as they were.
TEST_F(MainWindowTest, CancelledFileDialogEmptiesResultLinesOnly) {
  // A state to keep: an earlier source and names edited by hand.
  SourcePath = "C:\\earlier\\source.bin";
  SetWindowTextA(ModuleNameField, "kept.obj");
  SetWindowTextA(LabelNameField, "kept");
  const std::string directory = CurrentDirectory();

  EXPECT_EQ(OpenSource(""), 0);

  EXPECT_EQ(ResultTexts(), kEmptyLines);
  EXPECT_EQ(SourcePath, "C:\\earlier\\source.bin");
  EXPECT_EQ(WindowText(ModuleNameField), "kept.obj");
  EXPECT_EQ(WindowText(LabelNameField), "kept");
  EXPECT_EQ(WindowText(TargetFolderLine), "No Target Set");
  EXPECT_FALSE(ButtonEnabled(CMD_TARGET_FOLDER));
  EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));
  // The directory taken before the dialog must still be current, even though the dialog may have
  // browsed elsewhere.
  EXPECT_EQ(CurrentDirectory(), directory);
}

// Each space and dot of the file name becomes an underscore, one for one; other characters and
// letter case are kept, and ".obj" is added for the module. For example, "3d scan..final .dat"
// gives "3d_scan__final__dat": both ".." and " ." become two underscores.
TEST_F(MainWindowTest, ChosenFileProposesNamesAndEnablesTheTargetFolder) {
  TempFolder sources("names");
  const struct {
    const char* FileName;
    const char* Label;
    const char* Module;
  } kCases[] = {
      {"my pic.old.bmp", "my_pic_old_bmp", "my_pic_old_bmp.obj"},
      {"Logo.PNG", "Logo_PNG", "Logo_PNG.obj"},
      {"README", "README", "README.obj"},
      {"3d scan..final .dat", "3d_scan__final__dat", "3d_scan__final__dat.obj"},
      {"a+b&c=d.txt", "a+b&c=d_txt", "a+b&c=d_txt.obj"},
  };
  const std::string directory = CurrentDirectory();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.FileName);
    // Dividing a TempFolder by a name yields the joined path as a std::string.
    const std::string path = sources / c.FileName;
    uitest::WriteBytes(path, "data");
    // Hand edits are replaced by the next choice.
    SetWindowTextA(ModuleNameField, "typed.obj");
    SetWindowTextA(LabelNameField, "typed");

    // Each pass chooses over the previous case's choice, so the later cases also check choosing
    // again from a state a choice left.
    EXPECT_EQ(OpenSource(path), 0);

    EXPECT_EQ(WindowText(LabelNameField), c.Label);
    EXPECT_EQ(WindowText(ModuleNameField), c.Module);
    EXPECT_EQ(SourcePath, path);
    EXPECT_EQ(ResultTexts(), kEmptyLines);
    // A source alone enables Target Folder; Assemble stays off until a target exists too.
    EXPECT_TRUE(ButtonEnabled(CMD_TARGET_FOLDER));
    EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));
    EXPECT_EQ(WindowText(TargetFolderLine), "No Target Set");
    // The dialog browsed into the source's folder; the target stays where it was.
    EXPECT_EQ(CurrentDirectory(), directory);
  }
}

TEST_F(MainWindowTest, CancelledFolderBrowserEmptiesResultLinesOnly) {
  TempFolder sources("src");
  uitest::WriteBytes(sources / "abc", "abc");
  // A source is needed first, since Target Folder is disabled without one.
  ASSERT_EQ(OpenSource(sources / "abc"), 0);
  // A stale first line shows that cancelling empties lines that had text, not only lines that were
  // already empty.
  SetWindowTextA(ResultLines[0], "stale");
  const std::string directory = CurrentDirectory();

  FolderRun run = TargetFolder(FolderAction::Cancel);

  EXPECT_EQ(run.Result, 0);
  EXPECT_EQ(ResultTexts(), kEmptyLines);
  EXPECT_EQ(WindowText(TargetFolderLine), "No Target Set");
  EXPECT_TRUE(ButtonEnabled(CMD_TARGET_FOLDER));
  EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));
  EXPECT_EQ(CurrentDirectory(), directory);
}

// AcceptAsOpened accepts without selecting anything. The target line must therefore equal the
// directory made current just before, which proves where the browser opened.
TEST_F(MainWindowTest, FolderBrowserOpensOnTheCurrentDirectory) {
  TempFolder sources("src");
  uitest::WriteBytes(sources / "abc", "abc");
  ASSERT_EQ(OpenSource(sources / "abc"), 0);
  TempFolder target("opened");
  SetCurrentDirectoryA(target.Path().c_str());

  FolderRun run = TargetFolder(FolderAction::AcceptAsOpened);

  EXPECT_EQ(run.Caption, "Select Target Folder");
  EXPECT_TRUE(run.ShowsTitle) << "no \"This is where the OBJ module will be written.\"";
  EXPECT_EQ(WindowText(TargetFolderLine), target.Path());
  EXPECT_EQ(CurrentDirectory(), target.Path());
  EXPECT_TRUE(ButtonEnabled(CMD_ASSEMBLE));
}

TEST_F(MainWindowTest, ChosenFolderBecomesTargetLineAndCurrentDirectory) {
  TempFolder sources("src");
  uitest::WriteBytes(sources / "abc", "abc");
  ASSERT_EQ(OpenSource(sources / "abc"), 0);
  TempFolder first("first");
  TempFolder second("second");

  // The second choice, in the ready state, moves the target again and keeps the buttons.
  for (const TempFolder* folder : {&first, &second}) {
    SCOPED_TRACE(folder->Path());
    SetWindowTextA(ResultLines[3], "stale");
    FolderRun run = TargetFolder(FolderAction::SelectThenAccept, folder->Path());
    // An empty error caption means the browser run raised no message.
    EXPECT_TRUE(run.Error.Caption.empty()) << run.Error.Text;
    EXPECT_EQ(WindowText(TargetFolderLine), folder->Path());
    EXPECT_EQ(CurrentDirectory(), folder->Path());
    EXPECT_EQ(ResultTexts(), kEmptyLines);
    EXPECT_TRUE(ButtonEnabled(CMD_TARGET_FOLDER));
    EXPECT_TRUE(ButtonEnabled(CMD_ASSEMBLE));
  }
}

// The folder is selected and then removed before OK, so entering it fails. The message must quote
// the path, show the error icon and offer only OK, while the target line and directory stay as
// before.
TEST_F(MainWindowTest, FolderThatCannotBeEnteredIsRefusedWithAMessage) {
  TempFolder sources("src");
  uitest::WriteBytes(sources / "abc", "abc");
  ASSERT_EQ(OpenSource(sources / "abc"), 0);
  TempFolder gone("gone");
  const std::string directory = CurrentDirectory();

  FolderRun run = TargetFolder(FolderAction::SelectRemoveThenAccept, gone.Path());

  EXPECT_EQ(run.Error.Caption, "Quillbyte");
  EXPECT_NE(run.Error.Text.find("'" + gone.Path() + "'"), std::string::npos)
      << "have: " << run.Error.Text;
  // LoadIconA with a null instance returns the shared system icon, so the handle compares equal to
  // the one the message box shows.
  EXPECT_EQ(run.Error.Icon, LoadIconA(nullptr, IDI_HAND));
  EXPECT_EQ(run.Error.Buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(WindowText(TargetFolderLine), "No Target Set");
  EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));
  EXPECT_EQ(CurrentDirectory(), directory);
}

// One assembly run: which alignment entry to pick, what to type into the name fields, and what
// must then appear on the result lines and in both written files.
struct AssemblyCase {
  const char* Name;
  // This is an index into the alignment list, where index n stands for 1 << n bytes: 2 is 4, 6 is
  // 64, and 13 is 8192.
  int AlignmentIndex;
  const char* ModuleName;  // nullptr: the proposed one
  const char* LabelName;   // nullptr: the proposed one
  // These are the five result lines expected after the run; the last one is empty.
  std::vector<std::string> Lines;
  const char* ModuleFile;
  // The expected include name is the module name's stem in lower case plus ".inc". For example,
  // "Data.OBJ" gives "data.inc" and "blob" gives "blob.inc".
  const char* IncludeFile;
  // These are the expected section alignment bits, (AlignmentIndex + 1) << 20; for example, 13
  // gives 0x00E00000.
  uint32_t AlignmentFlag;
  // This is the exact module size to expect; 0 skips the size check.
  size_t ModuleSize;
  // The include file must end with this text: the label declared EXTERNDEF and an ln_ constant
  // equal to the source's 3 bytes.
  const char* IncludeEnd;
};

// The three cases are proposed names at 4 bytes, typed names with an upper-case extension at 64,
// and a module name with no extension at the largest entry, 8192.
const AssemblyCase kAssemblyCases[] = {
    {"proposed names, alignment 4", 2, nullptr, nullptr,
     {"Raw data size : 3 bytes", "Module written with 4 byte alignment",
      "Include file 'abc.inc' written to disk", "Module file 'abc.obj' written to disk", ""},
     "abc.obj", "abc.inc", 0x00300000, 146, "EXTERNDEF abc:DWORD\r\nln_abc equ <3>\r\n"},
    {"typed names, alignment 64", 6, "Data.OBJ", "blob",
     {"Raw data size : 3 bytes", "Module written with 64 byte alignment",
      "Include file 'data.inc' written to disk", "Module file 'Data.OBJ' written to disk", ""},
     "Data.OBJ", "data.inc", 0x00700000, 0, "EXTERNDEF blob:DWORD\r\nln_blob equ <3>\r\n"},
    {"no extension, alignment 8192", 13, "blob", "x",
     {"Raw data size : 3 bytes", "Module written with 8192 byte alignment",
      "Include file 'blob.inc' written to disk", "Module file 'blob' written to disk", ""},
     "blob", "blob.inc", 0x00E00000, 0, "EXTERNDEF x:DWORD\r\nln_x equ <3>\r\n"},
};


// Each case gets fresh source and target folders, so the entries listed afterwards belong to that
// case alone.
TEST_F(MainWindowTest, AssembleWritesBothFilesIntoTheTargetAndReportsThem) {
  for (const AssemblyCase& c : kAssemblyCases) {
    SCOPED_TRACE(c.Name);
    TempFolder sources("src");
    TempFolder target("out");
    uitest::WriteBytes(sources / "abc", "abc");
    MakeReady(sources / "abc", target.Path());
    SendMessageA(AlignmentList, CB_SETCURSEL, c.AlignmentIndex, 0);
    // A null name keeps what was proposed from the source "abc": label abc and module abc.obj.
    if (c.ModuleName != nullptr) SetWindowTextA(ModuleNameField, c.ModuleName);
    if (c.LabelName != nullptr) SetWindowTextA(LabelNameField, c.LabelName);

    // Twice: the second run replaces the files and the lines with the same.
    for (int run = 0; run < 2; ++run) {
      // On the second run, a stale first line shows that the lines are written again and not
      // merely left in place.
      if (run == 1) SetWindowTextA(ResultLines[0], "stale");
      MessageBoxView box = Assemble();
      EXPECT_TRUE(box.Caption.empty()) << "unexpected message: " << box.Text;
      EXPECT_EQ(ResultTexts(), c.Lines);
    }

    // The expected names are sorted into name order, the same order the other tests expect from
    // FolderEntries.
    std::vector<std::string> written = {c.ModuleFile, c.IncludeFile};
    std::sort(written.begin(), written.end());
    EXPECT_EQ(uitest::FolderEntries(target.Path()), written);
    // The source folder must hold only the source, so no output was written beside it.
    EXPECT_EQ(uitest::FolderEntries(sources.Path()), std::vector<std::string>{"abc"});
    const std::string module = uitest::ReadBytes(target / c.ModuleFile);
    EXPECT_EQ(SectionFlags(module) & 0x00F00000, c.AlignmentFlag);
    if (c.ModuleSize != 0) {
      EXPECT_EQ(module.size(), c.ModuleSize);
    }
    const std::string include = uitest::ReadBytes(target / c.IncludeFile);
    const std::string end = c.IncludeEnd;
    // This is checked first so that the tail below is never cut from a file shorter than the
    // expected ending.
    ASSERT_GE(include.size(), end.size());
    EXPECT_EQ(include.substr(include.size() - end.size()), end);
    // This has the same reason as in the alignment test: the target was made the current
    // directory.
    SetCurrentDirectoryA(work_.Path().c_str());
  }
}

// The file dialog moves the current directory to the folder it browsed; the files must still go
// to the folder the target line shows.
TEST_F(MainWindowTest, FilesGoToTheShownTargetAfterANewSourceIsChosen) {
  TempFolder firstSources("src1");
  TempFolder laterSources("src2");
  TempFolder target("out");
  uitest::WriteBytes(firstSources / "first.bin", "1");
  uitest::WriteBytes(laterSources / "later.bin", "22");
  MakeReady(firstSources / "first.bin", target.Path());

  // A new choice keeps the target set before and proposes names from later.bin, hence
  // later_bin.inc and later_bin.obj in the target.
  ASSERT_EQ(OpenSource(laterSources / "later.bin"), 0);
  MessageBoxView box = Assemble();

  EXPECT_TRUE(box.Caption.empty()) << box.Text;
  EXPECT_EQ(WindowText(TargetFolderLine), target.Path());
  EXPECT_EQ(uitest::FolderEntries(target.Path()),
            (std::vector<std::string>{"later_bin.inc", "later_bin.obj"}));
  EXPECT_EQ(uitest::FolderEntries(laterSources.Path()), std::vector<std::string>{"later.bin"});
  // Two bytes is the size of later.bin, so the new source was embedded and not first.bin.
  EXPECT_EQ(WindowText(ResultLines[0]), "Raw data size : 2 bytes");
}

// Each case pairs a way to break a ready form or its files with the words the error message must
// then contain.
struct FailureCase {
  const char* Name;
  // Spoils the ready form or files; gets the source path.
  void (*Spoil)(const std::string& source);
  const char* Mentions;  // besides the source; nullptr: nothing more
};

// Captureless lambdas convert to the plain function pointer that Spoil holds. The first case
// breaks the file on disk; the others break a field.
const FailureCase kFailureCases[] = {
    {"source removed after it was chosen",
     [](const std::string& source) { DeleteFileA(source.c_str()); }, nullptr},
    {"module name names the source",
     [](const std::string& source) { SetWindowTextA(ModuleNameField, source.c_str()); },
     "names the source"},
    {"empty module name", [](const std::string&) { SetWindowTextA(ModuleNameField, ""); },
     "module name"},
    {"line break in the label",
     [](const std::string&) { SetWindowTextA(LabelNameField, "two\r\nlines"); }, "label"},
};

TEST_F(MainWindowTest, FailedAssemblyShowsWhyAndClaimsNoFiles) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.Name);
    TempFolder sources("src");
    TempFolder target("out");
    const std::string source = sources / "abc";
    uitest::WriteBytes(source, "abc");
    MakeReady(source, target.Path());
    // A good run first, so there are lines and files that a failed run must not vouch for.
    MessageBoxView first = Assemble();
    ASSERT_TRUE(first.Caption.empty()) << first.Text;
    // These copies of the good run's output are compared after the failed run to show it left both
    // files byte for byte.
    const std::string module = uitest::ReadBytes(target / "abc.obj");
    const std::string include = uitest::ReadBytes(target / "abc.inc");

    c.Spoil(source);
    MessageBoxView box = Assemble();

    EXPECT_EQ(box.Caption, "Quillbyte");
    EXPECT_EQ(box.Icon, LoadIconA(nullptr, IDI_HAND)) << "not the error icon";
    EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
    // Every failure must quote the source path in single quotes.
    EXPECT_NE(box.Text.find("'" + source + "'"), std::string::npos) << "have: " << box.Text;
    if (c.Mentions != nullptr) {
      EXPECT_NE(box.Text.find(c.Mentions), std::string::npos) << "have: " << box.Text;
    }
    // Only the removed-source case reaches this check, because the other cases leave the file in
    // place.
    if (!uitest::FileExists(source)) {
      // A missing source is named once: a second mention would only repeat it.
      const size_t named = box.Text.find(source);
      // Searching again from one past the first match finds any second mention; find returns npos
      // when there is none.
      EXPECT_EQ(box.Text.find(source, named + 1), std::string::npos) << "have: " << box.Text;
    }
    // A failed run empties the result lines instead of keeping the good run's report.
    EXPECT_EQ(ResultTexts(), kEmptyLines);
    EXPECT_EQ(uitest::FolderEntries(target.Path()),
              (std::vector<std::string>{"abc.inc", "abc.obj"}));
    EXPECT_EQ(uitest::ReadBytes(target / "abc.obj"), module);
    EXPECT_EQ(uitest::ReadBytes(target / "abc.inc"), include);
    // Where the source still exists, its contents must be unchanged.
    if (uitest::FileExists(source)) {
      EXPECT_EQ(uitest::ReadBytes(source), "abc");
    }
    SetCurrentDirectoryA(work_.Path().c_str());
  }
}


TEST_F(MainWindowTest, DroppedFileBecomesTheSourceAsIfChosen) {
  TempFolder sources("dropped here");
  const std::string first = sources / "first file.v1.bin";
  // A file of 5179 bytes makes the status show its size with a thousands separator, "5,179 bytes".
  uitest::WriteBytes(first, std::string(5179, 'x'));
  uitest::WriteBytes(sources / "second.bin", "2");
  uitest::WriteBytes(sources / "third.bin", "3");
  SetWindowTextA(ModuleNameField, "typed.obj");
  SetWindowTextA(LabelNameField, "typed");
  SetWindowTextA(ResultLines[0], "stale");
  const std::string directory = CurrentDirectory();

  // Only the first dropped file is taken and the rest are counted: one as "file was", two or more
  // as "files were".
  struct Case {
    std::vector<std::string> Files;
    std::string StatusEnd;
  } const cases[] = {
      {{first}, ""},
      {{first, sources / "second.bin"}, "; 1 more dropped file was left out"},
      {{first, sources / "second.bin", sources / "third.bin"}, "; 2 more dropped files were left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Files.size());
    std::vector<std::wstring> files;
    for (const std::string& file : c.Files) files.push_back(Wide(file));
    MessageBoxView box = DropFiles(MakeDrop(files));

    EXPECT_TRUE(box.Caption.empty()) << "unexpected message: " << box.Text;
    // Every case drops first.bin first, so the source and the proposed names are the same each
    // time; only the left-out count changes.
    EXPECT_EQ(SourcePath, first);
    EXPECT_EQ(WindowText(LabelNameField), "first_file_v1_bin");
    EXPECT_EQ(WindowText(ModuleNameField), "first_file_v1_bin.obj");
    EXPECT_EQ(ResultTexts(), kEmptyLines);
    // The whole line in the tool tip; on the bar, a long path gives way to what follows it.
    EXPECT_EQ(StatusTipText(), first + kDash + "5,179 bytes" + c.StatusEnd);
    const std::string shownEnd = kDash + std::string("5,179 bytes") + c.StatusEnd;
    EXPECT_EQ(StatusText().substr(StatusText().size() - shownEnd.size()), shownEnd) << StatusText();
    EXPECT_TRUE(ButtonEnabled(CMD_TARGET_FOLDER));
    EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));
    // A drop leaves the current directory where it was.
    EXPECT_EQ(CurrentDirectory(), directory);
  }
}

// Names the ANSI calls would turn into look-alikes or question marks: the window shows them and
// embeds the very file chosen.
TEST_F(MainWindowTest, UnicodeNamesAreShownAndEmbeddedExactly) {
  TempFolder sources("unicode");
  TempFolder target("out");
  const std::string fullwidthA = "\xEF\xBD\x81.bin";                // U+FF41, then ".bin"
  const std::string japanese = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.bin";  // "data" in katakana
  const struct {
    std::string Name;
    std::string Bytes;
  } files[] = {{"a.bin", "plain a"}, {fullwidthA, "fullwidth a"}, {japanese, "katakana"}};
  for (const auto& file : files) {
    // CreateFileW, given the name widened from UTF-8, puts the exact name on disk.
    HANDLE handle = CreateFileW(Wide(sources / file.Name).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << file.Name;
    DWORD written = 0;
    WriteFile(handle, file.Bytes.data(), static_cast<DWORD>(file.Bytes.size()), &written, nullptr);
    CloseHandle(handle);
  }
  // a.bin is chosen first, so a module still holding "plain a" would show that a drop was ignored.
  ASSERT_EQ(OpenSource(sources / "a.bin"), 0);
  TargetFolder(FolderAction::SelectThenAccept, target.Path());
  ASSERT_TRUE(ButtonEnabled(CMD_ASSEMBLE));

  for (const auto& file : {files[1], files[2]}) {
    SCOPED_TRACE(file.Bytes);
    const std::string path = sources / file.Name;
    DropFiles(MakeDrop({Wide(path)}));
    // The four-byte ".bin" is dropped and "_bin" added, as for any dot, so each Unicode stem is
    // kept unchanged in the label.
    const std::string label = file.Name.substr(0, file.Name.size() - 4) + "_bin";
    EXPECT_EQ(SourcePath, path);
    EXPECT_EQ(ShownText(LabelNameField), label);
    EXPECT_EQ(ShownText(ModuleNameField), label + ".obj");
    EXPECT_EQ(StatusTipText().substr(0, path.size()), path);

    MessageBoxView box = Assemble();
    EXPECT_TRUE(box.Caption.empty()) << box.Text;
    EXPECT_EQ(ShownText(ResultLines[3]), "Module file '" + label + ".obj' written to disk");
    // The module ends with the embedded bytes.
    HANDLE module = CreateFileW(Wide(target / (label + ".obj")).c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(module, INVALID_HANDLE_VALUE) << "no module " << label << ".obj";
    // At most the first 4096 bytes are searched, and content is cut to the count actually read.
    std::string content(4096, '\0');
    DWORD read = 0;
    ReadFile(module, &content[0], static_cast<DWORD>(content.size()), &read, nullptr);
    CloseHandle(module);
    content.resize(read);
    EXPECT_NE(content.find(file.Bytes), std::string::npos) << "the module holds another file";
    EXPECT_EQ(content.find("plain a"), std::string::npos) << "a.bin was embedded instead";
  }
}

TEST_F(MainWindowTest, StatusBarShowsTheSourceAndEachAssembly) {
  TempFolder sources("src");
  TempFolder target("out");
  const std::string source = sources / "my pic.old.bmp";
  // A size of 1234567 bytes checks that separators are placed every three digits: 1,234,567.
  uitest::WriteBytes(source, std::string(1234567, 'p'));
  // Before any choice, the status bar is empty.
  EXPECT_EQ(StatusText(), "");
  MakeReady(source, target.Path());
  EXPECT_EQ(StatusTipText(), source + kDash + "1,234,567 bytes");

  MessageBoxView box = Assemble();
  ASSERT_TRUE(box.Caption.empty()) << box.Text;
  const std::string status = StatusText();
  // rfind from position 0 can only match at the start, so this asserts a prefix.
  EXPECT_EQ(status.rfind("Assembled in ", 0), 0u) << status;
  // The elapsed time varies between runs, so only its start and its " s" ending are checked.
  EXPECT_EQ(status.substr(status.size() - 2), " s") << status;

  // A failed run says so in its first words.
  SetWindowTextA(ModuleNameField, "");
  box = Assemble();
  EXPECT_EQ(box.Caption, "Quillbyte");
  EXPECT_EQ(StatusText().rfind("Not assembled: ", 0), 0u) << StatusText();
  SetCurrentDirectoryA(work_.Path().c_str());
}

TEST_F(MainWindowTest, VanishedTargetFolderIsNamedAsSuch) {
  TempFolder sources("src");
  uitest::WriteBytes(sources / "abc", "abc");
  const std::string target = work_ / "target";
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  MakeReady(sources / "abc", target);
  // The target had become the current directory. Windows will not remove a directory that is
  // current for a process, so the test moves out before removing it.
  SetCurrentDirectoryA(work_.Path().c_str());
  ASSERT_TRUE(RemoveDirectoryA(target.c_str()));

  MessageBoxView box = Assemble();

  EXPECT_EQ(box.Caption, "Quillbyte");
  EXPECT_EQ(box.Text, "The target folder '" + target + "' no longer exists.");
  EXPECT_EQ(ResultTexts(), kEmptyLines);
  // The status tip carries the message after "Not assembled: ", without its closing period.
  EXPECT_EQ(StatusTipText(), "Not assembled: The target folder '" + target + "' no longer exists");
  // Nothing was written anywhere else instead.
  EXPECT_EQ(uitest::FolderEntries(work_.Path()), std::vector<std::string>{});
  EXPECT_EQ(uitest::FolderEntries(sources.Path()), std::vector<std::string>{"abc"});
}

// The tool bar's own tool tips, asked for as the tool tip control asks when the mouse rests on a
// button: what the button does and its key.
TEST_F(MainWindowTest, EachButtonHasItsToolTipWithItsKey) {
  // TB_GETTOOLTIPS returns the tool tip control the tool bar uses, or null if it has none.
  HWND tips = reinterpret_cast<HWND>(SendMessageW(ToolBar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr) << "the tool bar has no tool tips";
  const struct {
    int Command;
    const char* Tip;
  } kTips[] = {{CMD_OPEN_SOURCE, "Open source file (Ctrl+O)"},
               {CMD_TARGET_FOLDER, "Choose target folder (Ctrl+T)"},
               {CMD_ASSEMBLE, "Assemble (Enter)"},
               {CMD_ABOUT, "About Quillbyte (F1)"},
               {CMD_EXIT, "Exit (Alt+F4)"}};
  for (const auto& tip : kTips) {
    wchar_t text[128] = {};
    TTTOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    tool.hwnd = ToolBar;
    // The tool bar registers each button's tool under its command id, so the id selects that
    // button's tip.
    tool.uId = static_cast<UINT_PTR>(tip.Command);
    tool.lpszText = text;
    // A wParam of 128 gives the buffer's length in characters, matching text.
    SendMessageW(tips, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(Utf8(text), tip.Tip) << "command " << tip.Command;
  }
}

// One tool bar button as it is drawn now: 32-bit pixels, top row first.
struct ButtonImage {
  int Width = 0, Height = 0;
  // There are Width * Height values; in each, the low three bytes are blue, green and red.
  std::vector<uint32_t> Pixels;
};

ButtonImage DrawnButton(int command) {
  ButtonImage image;
  RECT r = {};
  // TB_GETRECT takes a command id, not a button index, and returns tool bar client coordinates,
  // which the copy below reads from the tool bar's DC.
  SendMessageA(ToolBar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&r));
  image.Width = r.right - r.left;
  image.Height = r.bottom - r.top;
  // The tool bar is repainted at once so the enabled state just set is on screen before the copy
  // is taken.
  RedrawWindow(ToolBar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  uitest::DrainMessages();
  HDC screen = GetDC(ToolBar);
  HDC copy = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.Width;
  // A negative height makes the DIB top-down, so row 0 is the top row.
  info.bmiHeader.biHeight = -image.Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ kept = SelectObject(copy, picture);
  BitBlt(copy, 0, 0, image.Width, image.Height, screen, r.left, r.top, SRCCOPY);
  // GDI may batch its calls; flushing makes the copied pixels present in bits before they are
  // read.
  GdiFlush();
  const uint32_t* pixels = static_cast<const uint32_t*>(bits);
  // For example, a 44 by 44 button yields 1936 pixels.
  image.Pixels.assign(pixels, pixels + image.Width * image.Height);
  // The old bitmap is restored first because a bitmap still selected into a DC cannot be deleted.
  SelectObject(copy, kept);
  DeleteObject(picture);
  DeleteDC(copy);
  ReleaseDC(ToolBar, screen);
  return image;
}

// Keeps a button picture beside the window tests' screenshots (QUILLBYTE_SHOTS), as a BMP file.
void KeepShot(const ButtonImage& image, const std::string& name) {
  char folder[MAX_PATH] = {};
  // If QUILLBYTE_SHOTS is not set, nothing is written.
  if (GetEnvironmentVariableA("QUILLBYTE_SHOTS", folder, MAX_PATH) == 0) return;
  std::string path = folder;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;  // a Unix path, through Wine's Z:
  // The result is ignored, so a folder that already exists is fine.
  CreateDirectoryA(path.c_str(), nullptr);
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = image.Width;
  // A negative height stores the rows top first, matching how ButtonImage holds them.
  header.biHeight = -image.Height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  const DWORD bytes = static_cast<DWORD>(image.Pixels.size() * 4);
  // bfType holds the file-type mark the BMP format requires at the start of the file.
  file.bfType = 0x4D42;
  // The pixels follow both headers directly: 14 + 40 = 54 bytes in, with no colour table at 32
  // bits. A 44 by 44 image gives bfSize 54 + 7744 = 7798.
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + bytes;
  std::string content(reinterpret_cast<const char*>(&file), sizeof file);
  content.append(reinterpret_cast<const char*>(&header), sizeof header);
  content.append(reinterpret_cast<const char*>(image.Pixels.data()), bytes);
  uitest::WriteBytes(path + "\\" + name + ".bmp", content);
}

// Every button, enabled and disabled, as drawn on the band: the disabled look must differ
// plainly, not by a few shades.
TEST_F(MainWindowTest, EachButtonLooksPlainlyDifferentWhenDisabled) {
  const struct {
    int Command;
    const char* Name;
  } kButtons[] = {{CMD_OPEN_SOURCE, "open"},
                  {CMD_TARGET_FOLDER, "target"},
                  {CMD_ASSEMBLE, "assemble"},
                  {CMD_ABOUT, "about"},
                  {CMD_EXIT, "exit"}};
  for (const auto& button : kButtons) {
    SCOPED_TRACE(button.Name);
    // Enabled is drawn first, then disabled, from the same button rect, so the two pixel lists
    // line up index by index.
    SendMessageA(ToolBar, TB_ENABLEBUTTON, button.Command, TRUE);
    const ButtonImage enabled = DrawnButton(button.Command);
    SendMessageA(ToolBar, TB_ENABLEBUTTON, button.Command, FALSE);
    const ButtonImage disabled = DrawnButton(button.Command);
    ASSERT_GT(enabled.Width * enabled.Height, 0);
    ASSERT_EQ(enabled.Pixels.size(), disabled.Pixels.size());
    KeepShot(enabled, std::string("button-") + button.Name + "-enabled");
    KeepShot(disabled, std::string("button-") + button.Name + "-disabled");
    size_t differing = 0;
    for (size_t k = 0; k < enabled.Pixels.size(); ++k) {
      int most = 0;
      // Shifts 0, 8 and 16 take blue, green and red; the top byte is skipped.
      for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((enabled.Pixels[k] >> shift) & 0xFF);
        const int b = static_cast<int>((disabled.Pixels[k] >> shift) & 0xFF);
        most = std::max(most, std::abs(a - b));
      }
      // A pixel counts as differing when any channel moves by more than 20 out of 255.
      if (most > 20) ++differing;
    }
    // This is an integer percent, rounded down: for example, 500 differing pixels out of 1936
    // gives 25 and passes.
    const size_t percent = 100 * differing / enabled.Pixels.size();
    EXPECT_GE(percent, 25u) << "only " << percent << " % of the pixels differ";
    // This is printed on every run, pass or fail, so the figures can be read from the log.
    std::printf("button %s: %u %% of its pixels differ between enabled and disabled\n",
                button.Name, static_cast<unsigned>(percent));
  }
}

// The icon resource carries an image drawn for each size, and the title bar uses the smallest.
TEST_F(MainWindowTest, IconHoldsSixSizesAndTheSmallIconIsSixteenPixels) {
  // Type 14 is RT_GROUP_ICON: the directory of the icon's images, not an image itself.
  HRSRC found = FindResourceA(ModuleInstance, MAKEINTRESOURCEA(IDI_APP), MAKEINTRESOURCEA(14));
  ASSERT_NE(found, nullptr) << "no icon group";
  const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(ModuleInstance, found)));
  ASSERT_NE(group, nullptr);
  WORD count = 0;
  // The group header is three WORDs (reserved, type, count), so count sits at offset 4. memcpy
  // reads it without an unaligned access.
  memcpy(&count, group + 4, 2);
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    // Entries follow the 6-byte header, 14 bytes each.
    const BYTE* entry = group + 6 + 14 * i;  // width, height, colours, reserved, planes, bits...
    // A width byte of 0 stands for 256.
    sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
    EXPECT_EQ(entry[1], entry[0]) << "image " << i << " is not square";
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 48, 256}));

  // The title bar uses the class's small icon.
  HICON small = reinterpret_cast<HICON>(GetClassLongPtrA(MainWindow, GCLP_HICONSM));
  ASSERT_NE(small, nullptr);
  ICONINFO info = {};
  // GetIconInfo creates the bitmaps it returns, so the caller deletes both below.
  ASSERT_TRUE(GetIconInfo(small, &info));
  BITMAP picture = {};
  // A monochrome icon has no colour bitmap. Its mask has the icon's width, so the width check
  // still holds.
  GetObjectA(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof picture, &picture);
  EXPECT_EQ(picture.bmWidth, 16);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
}

// Each WPARAM has a command id in its low word and a non-zero notification code in its high word;
// none of them may open a dialog or change the form.
TEST_F(MainWindowTest, OnlyTheWholeCommandIdRunsACommand) {
  // Notification codes in the high word, as the list and the fields send them.
  const WPARAM kNotCommands[] = {MAKEWPARAM(CMD_OPEN_SOURCE, 1), MAKEWPARAM(CMD_TARGET_FOLDER, 1),
                                 MAKEWPARAM(CMD_ASSEMBLE, EN_CHANGE), MAKEWPARAM(CMD_ABOUT, 1),
                                 MAKEWPARAM(CMD_EXIT, 1), MAKEWPARAM(IDC_ALIGNMENT, CBN_SELCHANGE)};
  for (WPARAM wParam : kNotCommands) {
    SCOPED_TRACE(wParam);
    std::string opened;
    Drive(
        [&] {
          // Any dialog counts here, and its title is kept so the failure can report it.
          HWND dialog = FindDialog(nullptr);
          if (dialog == nullptr) return false;
          opened = WindowText(dialog);
          // Both cancel and OK are posted, so the dialog closes whichever of the two it handles.
          PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
          PostMessageA(dialog, WM_COMMAND, IDOK, 0);
          return true;
        },
        [&] { SendMessageA(MainWindow, WM_COMMAND, wParam, 0); });
    // Opened keeps its empty value only if the step never found a dialog.
    EXPECT_EQ(opened, "") << "a dialog opened";
    EXPECT_TRUE(IsWindow(MainWindow));
    // The first result line keeps its "-", so no command touched the result lines.
    EXPECT_EQ(WindowText(ResultLines[0]), "-");
  }
}

TEST_F(MainWindowTest, ExitClosesTheWindowAndEndsTheLoopWithZero) {
  Command(CMD_EXIT);
  EXPECT_FALSE(IsWindow(MainWindow));
  int exitCode = -1;
  // DrainMessages reports whether WM_QUIT arrived and stores its exit code; the loop must end with
  // 0.
  EXPECT_TRUE(uitest::DrainMessages(&exitCode)) << "no WM_QUIT";
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
