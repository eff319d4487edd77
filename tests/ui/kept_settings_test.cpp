// What the window keeps for the user from one start to the next (HKCU\Software\Quillbyte), and
// that a value that is missing or damaged leaves the start as it would be without it.
#include <string>
#include <vector>

#include "settings.h"
#include "window_fixture.h"

using namespace uitest;

namespace {

// Closes the window and opens it again, as a new start of the program does.
void Restart() {
  CloseMainWindow();
  OpenMainWindow();
}

void PutText(const wchar_t* name, const std::wstring& value) { settings::WriteText(name, value); }

void PutNumber(const wchar_t* name, DWORD value) { settings::WriteNumber(name, value); }

void PutBytes(const wchar_t* name, DWORD type, const std::string& bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, settings::kKey, 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
}

// The folder the file dialog shows when it opens, by the name in its "Look in" box.
std::string FolderTheFileDialogOpensIn() {
  std::string shown;
  Drive(
      [&] {
        HWND dialog = FindDialog("Open Source File");
        if (dialog == nullptr) return false;
        shown = WindowText(GetDlgItem(dialog, 1137));
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
      },
      [] {
        SendMessageW(MainWindow, WM_COMMAND, CMD_OPEN_SOURCE, reinterpret_cast<LPARAM>(ToolBar));
      });
  return shown;
}

std::string LeafOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

TEST_F(MainWindowTest, ChoicesAreKeptForTheNextStart) {
  TempFolder sources("kept sources");
  TempFolder target("kept target");
  uitest::WriteBytes(sources / "abc", "abc");
  MakeReady(sources / "abc", target.Path());
  // As the user picks: the lists and the box tell the window of each choice.
  SendMessageW(AlignmentList, CB_SETCURSEL, 6, 0);
  SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(IDC_ALIGNMENT, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(AlignmentList));
  SendMessageW(TargetKindList, CB_SETCURSEL, 1, 0);
  SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(IDC_TARGET_KIND, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(TargetKindList));
  SendMessageW(HeaderBox, BM_CLICK, 0, 0);
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());

  Restart();

  EXPECT_EQ(WindowText(AlignmentList), "64");
  EXPECT_EQ(WindowText(TargetKindList), "x64 Windows + MASM");
  EXPECT_EQ(SendMessageW(HeaderBox, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(WindowText(TargetFolderLine), target.Path());
  EXPECT_EQ(CurrentDirectory(), target.Path());
  EXPECT_EQ(FolderTheFileDialogOpensIn(), LeafOf(sources.Path()));
  // With the target kept, a chosen source is all Assemble waits for.
  EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));
  ASSERT_EQ(OpenSource(sources / "abc"), 0);
  EXPECT_TRUE(ButtonEnabled(CMD_ASSEMBLE));
  MessageBoxView box = Assemble();
  EXPECT_TRUE(box.Caption.empty()) << box.Text;
  EXPECT_EQ(FolderEntries(target.Path()),
            (std::vector<std::string>{"abc.h", "abc.inc", "abc.obj"}));
  EXPECT_EQ(WindowText(ResultLines[1]), "Module written with 64 byte alignment");

  // A kept target folder that is gone by the next start is not offered.
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());
  for (const char* file : {"abc.h", "abc.inc", "abc.obj"}) DeleteFileW(Wide(target / file).c_str());
  RemoveDirectoryW(Wide(target.Path()).c_str());
  Restart();
  EXPECT_EQ(WindowText(TargetFolderLine), "No Target Set");
  EXPECT_EQ(CurrentDirectory(), work_.Path());
}

TEST_F(MainWindowTest, DamagedKeptValuesFallBackToTheFirstStart) {
  TempFolder elsewhere("elsewhere");
  const std::string gone = elsewhere / "no such folder";
  const struct {
    const char* What;
    void (*Damage)(const std::string& gone);
  } kCases[] = {
      {"alignment of another type",
       [](const std::string&) { PutText(settings::kAlignment, L"64"); }},
      {"alignment not in the list", [](const std::string&) { PutNumber(settings::kAlignment, 3); }},
      {"alignment cut short",
       [](const std::string&) { PutBytes(settings::kAlignment, REG_DWORD, "\x40"); }},
      {"unknown target", [](const std::string&) { PutText(settings::kTarget, L"mips-windows"); }},
      {"target of another type", [](const std::string&) { PutNumber(settings::kTarget, 1); }},
      {"target with a zero inside",
       [](const std::string&) {
         PutBytes(settings::kTarget, REG_SZ,
                  std::string("x\0\0\0"
                              "8\0"
                              "6\0\0\0",
                              12));
       }},
      {"header choice out of range", [](const std::string&) { PutNumber(settings::kCHeader, 7); }},
      {"header choice as text", [](const std::string&) { PutText(settings::kCHeader, L"1"); }},
      {"target folder that is gone",
       [](const std::string& folder) { PutText(settings::kTargetFolder, Wide(folder)); }},
      {"target folder of another type",
       [](const std::string&) { PutNumber(settings::kTargetFolder, 5); }},
      {"target folder that is a file",
       [](const std::string&) { PutText(settings::kTargetFolder, L"C:\\windows\\win.ini"); }},
      {"source folder that is gone",
       [](const std::string& folder) { PutText(settings::kSourceFolder, Wide(folder)); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    CloseMainWindow();
    ForgetKeptChoices();
    c.Damage(gone);
    SetCurrentDirectoryW(Wide(work_.Path()).c_str());
    OpenMainWindow();
    ASSERT_TRUE(IsWindow(MainWindow));
    EXPECT_EQ(WindowText(AlignmentList), "4");
    EXPECT_EQ(WindowText(TargetKindList), "i386 Windows + MASM");
    EXPECT_EQ(SendMessageW(HeaderBox, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(WindowText(TargetFolderLine), "No Target Set");
    EXPECT_EQ(CurrentDirectory(), work_.Path());
  }
  // The file dialog falls back to the current folder when the kept source folder is gone.
  EXPECT_EQ(FolderTheFileDialogOpensIn(), LeafOf(work_.Path()));
}

}  // namespace
