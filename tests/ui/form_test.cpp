// The main window's form and its commands, run in this process on the real window with the real
// dialogs, each driven from inside its modal loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "form.h"
#include "shell.h"
#include "ui_harness.h"

using uitest::ButtonEnabled;
using uitest::CurrentDirectory;
using uitest::Drive;
using uitest::DriveResult;
using uitest::FindDialog;
using uitest::MessageBoxView;
using uitest::ReadMessageBox;
using uitest::TempFolder;
using uitest::WindowText;

namespace {

constexpr int kFileNameBox = 0x47C;  // the file dialog's file name box (cmb13)
constexpr int kFileNameEdit = 0x480;  // the older dialogs' name field (edt1)
constexpr int kSelectAttempts = 20;

const char* const kAlignmentTexts[] = {"1",   "2",   "4",    "8",    "16",   "32",   "64",
                                       "128", "256", "512", "1024", "2048", "4096", "8192"};

// The name shown by the folder browser's selected tree item.
std::string SelectedFolderName(HWND browser) {
  HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
  for (HWND child = GetWindow(browser, GW_CHILD); tree == nullptr && child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    tree = FindWindowExA(child, nullptr, WC_TREEVIEWA, nullptr);
  }
  if (tree == nullptr) return "<no tree>";
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  char text[MAX_PATH] = {};
  TVITEMA query = {};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = text;
  query.cchTextMax = MAX_PATH;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query));
  return text;
}

std::vector<std::string> ResultTexts() {
  std::vector<std::string> texts;
  for (HWND line : ResultLines) texts.push_back(WindowText(line));
  return texts;
}

const std::vector<std::string> kEmptyLines = {"", "", "", ""};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startDirectory_ = CurrentDirectory();
    // The window writes into the current directory: keep that away from the build folder.
    SetCurrentDirectoryA(work_.Path().c_str());
    SourcePath[0] = '\0';
    uitest::OpenMainWindow();
    ASSERT_TRUE(IsWindow(MainWindow));
  }

  void TearDown() override {
    uitest::CloseMainWindow();
    SetCurrentDirectoryA(startDirectory_.c_str());
  }

  LRESULT Command(WPARAM command) {
    return SendMessageA(MainWindow, WM_COMMAND, command, reinterpret_cast<LPARAM>(ToolBar));
  }

  // CMD_OPEN_SOURCE as a person would: type the file's folder into the file dialog's name box
  // and press OK (the dialog browses there), then the file's name and OK. An empty path cancels.
  LRESULT OpenSource(const std::string& path) {
    LRESULT result = -1;
    const size_t slash = path.find_last_of('\\');
    const std::string folder = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    int phase = 0;
    DriveResult drive = Drive(
        [&] {
          HWND dialog = FindDialog("Open Source File");
          if (dialog == nullptr) return false;
          if (path.empty()) {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
          }
          // Posted input is handled before the next tick, so each phase sees the last one done.
          const std::string& typed = phase == 0 ? folder : name;
          SetDlgItemTextA(dialog, kFileNameBox, typed.c_str());
          SetDlgItemTextA(dialog, kFileNameEdit, typed.c_str());
          PostMessageA(dialog, WM_COMMAND, IDOK, 0);
          return ++phase == 2;
        },
        [&] { result = Command(CMD_OPEN_SOURCE); });
    EXPECT_TRUE(drive.StepFinished) << "the file dialog never showed";
    EXPECT_FALSE(drive.WatchdogFired) << "left open: " << ::testing::PrintToString(drive.Closed);
    return result;
  }

  // What CMD_TARGET_FOLDER's browser showed and what the command then did.
  struct FolderRun {
    LRESULT Result = -1;
    std::string Caption;
    bool ShowsTitle = false;
    bool SelectionFailed = false;  // the tree never showed the folder selected
    MessageBoxView Error;  // a message box after the browser, if any
  };

  enum class FolderAction { Cancel, AcceptAsOpened, SelectThenAccept, SelectRemoveThenAccept };

  FolderRun TargetFolder(FolderAction action, const std::string& folder = "") {
    FolderRun run;
    HWND browser = nullptr;
    bool accepted = false;
    int attempts = 0;
    const bool selects = action == FolderAction::SelectThenAccept ||
                         action == FolderAction::SelectRemoveThenAccept;
    const std::string leaf = folder.substr(folder.find_last_of('\\') + 1);
    DriveResult drive = Drive(
        [&] {
          if (browser == nullptr) {
            browser = FindDialog("Select Target Folder");
            if (browser == nullptr) return false;
            run.Caption = WindowText(browser);
            run.ShowsTitle = uitest::FindChildWithText(
                                 browser, "This is where the OBJ module will be written.") != nullptr;
          }
          if (!accepted) {
            if (selects) {
              // As a person would: select, look that the tree shows it, then press OK.
              if (SelectedFolderName(browser) != leaf) {
                if (++attempts > kSelectAttempts) {
                  run.SelectionFailed = true;
                  PostMessageA(browser, WM_COMMAND, IDCANCEL, 0);
                  return true;
                }
                SendMessageA(browser, BFFM_SETSELECTIONA, TRUE,
                             reinterpret_cast<LPARAM>(folder.c_str()));
                return false;
              }
              if (action == FolderAction::SelectRemoveThenAccept) RemoveDirectoryA(folder.c_str());
            }
            PostMessageA(browser, WM_COMMAND, action == FolderAction::Cancel ? IDCANCEL : IDOK, 0);
            accepted = true;
            return action != FolderAction::SelectRemoveThenAccept;
          }
          // Waiting for the message box that refuses the folder.
          HWND box = FindDialog("Quillbyte");
          if (box == nullptr) return false;
          run.Error = ReadMessageBox(box);
          PostMessageA(box, WM_COMMAND, IDOK, 0);
          return true;
        },
        [&] { run.Result = Command(CMD_TARGET_FOLDER); });
    EXPECT_TRUE(drive.StepFinished) << "the folder browser (or its error box) never showed";
    EXPECT_FALSE(run.SelectionFailed) << "the browser would not select " << folder;
    EXPECT_FALSE(drive.WatchdogFired) << "left open: " << ::testing::PrintToString(drive.Closed);
    return run;
  }

  // CMD_ASSEMBLE; returns the message box it showed, if any (closed with OK).
  MessageBoxView Assemble() {
    MessageBoxView shown;
    Drive(
        [&] {
          HWND box = FindDialog(nullptr);
          if (box == nullptr) return false;
          shown = ReadMessageBox(box);
          PostMessageA(box, WM_COMMAND, IDOK, 0);
          return true;
        },
        [&] { Command(CMD_ASSEMBLE); });
    return shown;
  }

  // Source chosen and target folder chosen: the Assemble button is live.
  void MakeReady(const std::string& source, const std::string& target) {
    ASSERT_EQ(OpenSource(source), 0);
    ASSERT_EQ(SourcePath, source);
    TargetFolder(FolderAction::SelectThenAccept, target);
    ASSERT_EQ(CurrentDirectory(), target);
    ASSERT_TRUE(ButtonEnabled(CMD_ASSEMBLE));
  }

  TempFolder work_{"work"};
  std::string startDirectory_;
};

struct ControlRow {
  const char* ClassName;
  int Id;
  const char* CreationText;  // nullptr: created without text
  const char* ShownText;     // the list shows its selection
  int X, Y, Width, Height;   // the list's height is the one with the list dropped down
  DWORD Style;
  DWORD ExStyle;
  int Font;
};

// The form as it must be created: order, class, id, text, client rectangle, styles, font.
const ControlRow kFormRows[] = {
    {"STATIC", 500, "Data Alignment", "Data Alignment", 15, 60, 80, 20, 0x50000002, 0, ANSI_VAR_FONT},
    {"COMBOBOX", 699, nullptr, "4", 110, 55, 60, 250, 0x50A00203, 0x1200, ANSI_FIXED_FONT},
    {"STATIC", 501, "Target Folder", "Target Folder", 15, 90, 80, 20, 0x50000002, 0, ANSI_VAR_FONT},
    {"STATIC", 501, "No Target Set", "No Target Set", 110, 90, 400, 20, 0x50000000, 0, ANSI_VAR_FONT},
    {"STATIC", 502, "Module Name", "Module Name", 15, 120, 80, 20, 0x50000002, 0, ANSI_VAR_FONT},
    {"EDIT", 700, nullptr, "", 110, 118, 200, 18, 0x50000184, 0x20000, ANSI_FIXED_FONT},
    {"STATIC", 503, "Label Name", "Label Name", 15, 145, 80, 20, 0x50000002, 0, ANSI_VAR_FONT},
    {"EDIT", 701, nullptr, "", 110, 143, 200, 18, 0x50000184, 0x20000, ANSI_FIXED_FONT},
    {"STATIC", 504, "-", "-", 30, 180, 400, 20, 0x50000000, 0, ANSI_VAR_FONT},
    {"STATIC", 505, "-", "-", 30, 200, 400, 20, 0x50000000, 0, ANSI_VAR_FONT},
    {"STATIC", 506, "-", "-", 30, 220, 400, 20, 0x50000000, 0, ANSI_VAR_FONT},
    {"STATIC", 507, "-", "-", 30, 240, 400, 20, 0x50000000, 0, ANSI_VAR_FONT},
};

TEST_F(MainWindowTest, FormIsCreatedAsItsLayoutTableSays) {
  uitest::CloseMainWindow();
  std::vector<uitest::CreatedWindow> created;
  {
    uitest::CreationRecorder recorder;
    uitest::OpenMainWindow();
    created = recorder.Created();
  }
  // The form: what the main window itself creates after the command bar and status bar.
  std::vector<uitest::CreatedWindow> form;
  for (const uitest::CreatedWindow& window : created) {
    if (window.Parent == MainWindow && window.Window != CommandBand && window.Window != StatusBar) {
      form.push_back(window);
    }
  }
  ASSERT_EQ(form.size(), std::size(kFormRows));
  const HWND kept[] = {FieldLabels[0], AlignmentList,  FieldLabels[1], TargetFolderLine,
                       FieldLabels[2], ModuleNameField, FieldLabels[3], LabelNameField,
                       ResultLines[0], ResultLines[1],  ResultLines[2], ResultLines[3]};
  for (size_t i = 0; i < form.size(); ++i) {
    const ControlRow& want = kFormRows[i];
    const uitest::CreatedWindow& have = form[i];
    SCOPED_TRACE("control " + std::to_string(i + 1) + " (id " + std::to_string(want.Id) + ")");
    EXPECT_EQ(have.Window, kept[i]) << "the handle kept for it is another window";
    // With the common controls manifest the class arrives versioned ("6.0...!Static").
    const std::string className = have.Class.substr(have.Class.find('!') + 1);
    EXPECT_STRCASEEQ(className.c_str(), want.ClassName);
    EXPECT_EQ(have.Id, want.Id);
    EXPECT_EQ(have.HasText, want.CreationText != nullptr);
    if (want.CreationText != nullptr) {
      EXPECT_EQ(have.Text, want.CreationText);
    }
    EXPECT_EQ(have.X, want.X);
    EXPECT_EQ(have.Y, want.Y);
    EXPECT_EQ(have.Width, want.Width);
    EXPECT_EQ(have.Height, want.Height);
    EXPECT_EQ(have.Style, want.Style) << std::hex << have.Style;
    EXPECT_EQ(have.ExStyle, want.ExStyle) << std::hex << have.ExStyle;
  }
}

TEST_F(MainWindowTest, FormShowsItsTextsFontsAndPlaces) {
  std::vector<HWND> form;
  for (HWND child : uitest::ChildWindows(MainWindow)) {
    if (child != CommandBand && child != StatusBar) form.push_back(child);
  }
  ASSERT_EQ(form.size(), std::size(kFormRows));
  for (size_t i = 0; i < form.size(); ++i) {
    const ControlRow& want = kFormRows[i];
    HWND control = form[i];
    SCOPED_TRACE("control " + std::to_string(i + 1) + " (id " + std::to_string(want.Id) + ")");
    EXPECT_STRCASEEQ(uitest::ClassName(control).c_str(), want.ClassName);
    EXPECT_EQ(GetDlgCtrlID(control), want.Id);
    EXPECT_EQ(WindowText(control), want.ShownText);
    RECT rect = uitest::ClientRectIn(control, MainWindow);
    EXPECT_EQ(rect.left, want.X);
    EXPECT_EQ(rect.top, want.Y);
    EXPECT_EQ(rect.right - rect.left, want.Width);
    EXPECT_TRUE(IsWindowVisible(control));
    // The list keeps its border, scroll bar and edge for its drop-down part.
    if (want.Id != IDC_ALIGNMENT) {
      EXPECT_EQ(rect.bottom - rect.top, want.Height);
      EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)), want.Style);
      EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE)), want.ExStyle);
    }
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)),
              GetStockObject(want.Font));
  }
}

TEST_F(MainWindowTest, AlignmentListOffersFourteenTextsWithFourSelected) {
  ASSERT_EQ(SendMessageA(AlignmentList, CB_GETCOUNT, 0, 0), 14);
  for (int i = 0; i < 14; ++i) {
    char text[32] = {};
    SendMessageA(AlignmentList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, kAlignmentTexts[i]) << "item " << i;
  }
  EXPECT_EQ(SendMessageA(AlignmentList, CB_GETCURSEL, 0, 0), 2);
}

TEST_F(MainWindowTest, StartsWithOnlyOpenAboutAndExitEnabled) {
  const struct {
    int Command;
    bool Enabled;
  } kButtons[] = {{CMD_OPEN_SOURCE, true},
                  {CMD_TARGET_FOLDER, false},
                  {CMD_ASSEMBLE, false},
                  {CMD_ABOUT, true},
                  {CMD_EXIT, true}};
  for (const auto& button : kButtons) {
    EXPECT_EQ(ButtonEnabled(button.Command), button.Enabled) << "command " << button.Command;
  }
}

TEST_F(MainWindowTest, CancelledFileDialogEmptiesResultLinesOnly) {
  // A state to keep: an earlier source and names edited by hand.
  strcpy(SourcePath, "C:\\earlier\\source.bin");
  SetWindowTextA(ModuleNameField, "kept.obj");
  SetWindowTextA(LabelNameField, "kept");
  const std::string directory = CurrentDirectory();

  EXPECT_EQ(OpenSource(""), 0);

  EXPECT_EQ(ResultTexts(), kEmptyLines);
  EXPECT_STREQ(SourcePath, "C:\\earlier\\source.bin");
  EXPECT_EQ(WindowText(ModuleNameField), "kept.obj");
  EXPECT_EQ(WindowText(LabelNameField), "kept");
  EXPECT_EQ(WindowText(TargetFolderLine), "No Target Set");
  EXPECT_FALSE(ButtonEnabled(CMD_TARGET_FOLDER));
  EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));
  EXPECT_EQ(CurrentDirectory(), directory);
}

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
    const std::string path = sources / c.FileName;
    uitest::WriteBytes(path, "data");
    // Hand edits are replaced by the next choice.
    SetWindowTextA(ModuleNameField, "typed.obj");
    SetWindowTextA(LabelNameField, "typed");

    EXPECT_EQ(OpenSource(path), 0);

    EXPECT_EQ(WindowText(LabelNameField), c.Label);
    EXPECT_EQ(WindowText(ModuleNameField), c.Module);
    EXPECT_EQ(std::string(SourcePath), path);
    EXPECT_EQ(ResultTexts(), kEmptyLines);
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
  ASSERT_EQ(OpenSource(sources / "abc"), 0);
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
    EXPECT_TRUE(run.Error.Caption.empty()) << run.Error.Text;
    EXPECT_EQ(WindowText(TargetFolderLine), folder->Path());
    EXPECT_EQ(CurrentDirectory(), folder->Path());
    EXPECT_EQ(ResultTexts(), kEmptyLines);
    EXPECT_TRUE(ButtonEnabled(CMD_TARGET_FOLDER));
    EXPECT_TRUE(ButtonEnabled(CMD_ASSEMBLE));
  }
}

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
  EXPECT_EQ(run.Error.Icon, LoadIconA(nullptr, IDI_HAND));
  EXPECT_EQ(run.Error.Buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(WindowText(TargetFolderLine), "No Target Set");
  EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));
  EXPECT_EQ(CurrentDirectory(), directory);
}

struct AssemblyCase {
  const char* Name;
  int AlignmentIndex;
  const char* ModuleName;  // nullptr: the proposed one
  const char* LabelName;   // nullptr: the proposed one
  std::vector<std::string> Lines;
  const char* ModuleFile;
  const char* IncludeFile;
  uint32_t AlignmentFlag;
  size_t ModuleSize;
  const char* IncludeEnd;
};

const AssemblyCase kAssemblyCases[] = {
    {"proposed names, alignment 4", 2, nullptr, nullptr,
     {"Raw data size : 3 bytes", "Module written with 4 byte alignment",
      "Include file 'abc.inc' written to disk", "Module file 'abc.obj' written to disk"},
     "abc.obj", "abc.inc", 0x00300000, 146, "EXTERNDEF abc:DWORD\r\nln_abc equ <3>\r\n"},
    {"typed names, alignment 64", 6, "Data.OBJ", "blob",
     {"Raw data size : 3 bytes", "Module written with 64 byte alignment",
      "Include file 'data.inc' written to disk", "Module file 'Data.OBJ' written to disk"},
     "Data.OBJ", "data.inc", 0x00700000, 0, "EXTERNDEF blob:DWORD\r\nln_blob equ <3>\r\n"},
    {"no extension, alignment 8192", 13, "blob", "x",
     {"Raw data size : 3 bytes", "Module written with 8192 byte alignment",
      "Include file 'blob.inc' written to disk", "Module file 'blob' written to disk"},
     "blob", "blob.inc", 0x00E00000, 0, "EXTERNDEF x:DWORD\r\nln_x equ <3>\r\n"},
};

uint32_t SectionFlags(const std::string& module) {
  // The one section header follows the 20-byte file header; its flags are its last field.
  uint32_t flags = 0;
  if (module.size() >= 60) memcpy(&flags, module.data() + 56, 4);
  return flags;
}

TEST_F(MainWindowTest, AssembleWritesBothFilesIntoTheTargetAndReportsThem) {
  for (const AssemblyCase& c : kAssemblyCases) {
    SCOPED_TRACE(c.Name);
    TempFolder sources("src");
    TempFolder target("out");
    uitest::WriteBytes(sources / "abc", "abc");
    MakeReady(sources / "abc", target.Path());
    SendMessageA(AlignmentList, CB_SETCURSEL, c.AlignmentIndex, 0);
    if (c.ModuleName != nullptr) SetWindowTextA(ModuleNameField, c.ModuleName);
    if (c.LabelName != nullptr) SetWindowTextA(LabelNameField, c.LabelName);

    // Twice: the second run replaces the files and the lines with the same.
    for (int run = 0; run < 2; ++run) {
      if (run == 1) SetWindowTextA(ResultLines[0], "stale");
      MessageBoxView box = Assemble();
      EXPECT_TRUE(box.Caption.empty()) << "unexpected message: " << box.Text;
      EXPECT_EQ(ResultTexts(), c.Lines);
    }

    std::vector<std::string> written = {c.ModuleFile, c.IncludeFile};
    std::sort(written.begin(), written.end());
    EXPECT_EQ(uitest::FolderEntries(target.Path()), written);
    EXPECT_EQ(uitest::FolderEntries(sources.Path()), std::vector<std::string>{"abc"});
    const std::string module = uitest::ReadBytes(target / c.ModuleFile);
    EXPECT_EQ(SectionFlags(module) & 0x00F00000, c.AlignmentFlag);
    if (c.ModuleSize != 0) {
      EXPECT_EQ(module.size(), c.ModuleSize);
    }
    const std::string include = uitest::ReadBytes(target / c.IncludeFile);
    const std::string end = c.IncludeEnd;
    ASSERT_GE(include.size(), end.size());
    EXPECT_EQ(include.substr(include.size() - end.size()), end);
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

  ASSERT_EQ(OpenSource(laterSources / "later.bin"), 0);
  MessageBoxView box = Assemble();

  EXPECT_TRUE(box.Caption.empty()) << box.Text;
  EXPECT_EQ(WindowText(TargetFolderLine), target.Path());
  EXPECT_EQ(uitest::FolderEntries(target.Path()),
            (std::vector<std::string>{"later_bin.inc", "later_bin.obj"}));
  EXPECT_EQ(uitest::FolderEntries(laterSources.Path()), std::vector<std::string>{"later.bin"});
  EXPECT_EQ(WindowText(ResultLines[0]), "Raw data size : 2 bytes");
}

struct FailureCase {
  const char* Name;
  // Spoils the ready form or files; gets the source path.
  void (*Spoil)(const std::string& source);
  const char* Mentions;  // besides the source; nullptr: nothing more
};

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
    const std::string module = uitest::ReadBytes(target / "abc.obj");
    const std::string include = uitest::ReadBytes(target / "abc.inc");

    c.Spoil(source);
    MessageBoxView box = Assemble();

    EXPECT_EQ(box.Caption, "Quillbyte");
    EXPECT_EQ(box.Icon, LoadIconA(nullptr, IDI_HAND)) << "not the error icon";
    EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
    EXPECT_NE(box.Text.find("'" + source + "'"), std::string::npos) << "have: " << box.Text;
    if (c.Mentions != nullptr) {
      EXPECT_NE(box.Text.find(c.Mentions), std::string::npos) << "have: " << box.Text;
    }
    EXPECT_EQ(ResultTexts(), kEmptyLines);
    EXPECT_EQ(uitest::FolderEntries(target.Path()),
              (std::vector<std::string>{"abc.inc", "abc.obj"}));
    EXPECT_EQ(uitest::ReadBytes(target / "abc.obj"), module);
    EXPECT_EQ(uitest::ReadBytes(target / "abc.inc"), include);
    if (uitest::FileExists(source)) {
      EXPECT_EQ(uitest::ReadBytes(source), "abc");
    }
    SetCurrentDirectoryA(work_.Path().c_str());
  }
}

// A DROPFILES block in movable global memory, as the platform hands it to WM_DROPFILES.
HGLOBAL MakeDrop(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list.append(path).push_back('\0');
  list.push_back('\0');
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size());
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = FALSE;
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size());
  GlobalUnlock(block);
  return block;
}

TEST_F(MainWindowTest, DropShowsTheFirstFileAndChangesNothing) {
  strcpy(SourcePath, "C:\\chosen\\source.bin");
  SetWindowTextA(ModuleNameField, "source_bin.obj");
  SetWindowTextA(LabelNameField, "source_bin");
  const std::vector<std::string> lines = ResultTexts();
  HGLOBAL drop = MakeDrop({"C:\\dropped here\\first file.v1.bin", "C:\\other\\second.bin"});

  MessageBoxView box;
  LRESULT result = -1;
  DriveResult drive = Drive(
      [&] {
        HWND shown = FindDialog("WM_DROPFILES");
        if (shown == nullptr) return false;
        box = ReadMessageBox(shown);
        PostMessageA(shown, WM_COMMAND, IDOK, 0);
        return true;
      },
      [&] { result = SendMessageA(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0); });

  EXPECT_TRUE(drive.StepFinished) << "no message box";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(box.Text, "C:\\dropped here\\first file.v1.bin");
  EXPECT_EQ(box.Caption, "WM_DROPFILES");
  EXPECT_EQ(box.Icon, AppIcon) << "not the application icon";
  EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
  // DragFinish gave the block back.
  EXPECT_EQ(GlobalSize(drop), 0u) << "the drop handle is still allocated";
  EXPECT_STREQ(SourcePath, "C:\\chosen\\source.bin");
  EXPECT_EQ(WindowText(ModuleNameField), "source_bin.obj");
  EXPECT_EQ(WindowText(LabelNameField), "source_bin");
  EXPECT_EQ(ResultTexts(), lines);
  EXPECT_FALSE(ButtonEnabled(CMD_TARGET_FOLDER));
  EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));
}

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
          HWND dialog = FindDialog(nullptr);
          if (dialog == nullptr) return false;
          opened = WindowText(dialog);
          PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
          PostMessageA(dialog, WM_COMMAND, IDOK, 0);
          return true;
        },
        [&] { SendMessageA(MainWindow, WM_COMMAND, wParam, 0); });
    EXPECT_EQ(opened, "") << "a dialog opened";
    EXPECT_TRUE(IsWindow(MainWindow));
    EXPECT_EQ(WindowText(ResultLines[0]), "-");
  }
}

TEST_F(MainWindowTest, ExitClosesTheWindowAndEndsTheLoopWithZero) {
  Command(CMD_EXIT);
  EXPECT_FALSE(IsWindow(MainWindow));
  int exitCode = -1;
  EXPECT_TRUE(uitest::DrainMessages(&exitCode)) << "no WM_QUIT";
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
