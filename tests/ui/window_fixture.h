// The fixture of the in-process window tests: the real main window, opened afresh for each test
// in a folder of its own, with the real dialogs driven from inside their modal loops; and readers
// for what the window shows.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "form.h"
#include "shell.h"
#include "ui_harness.h"

namespace uitest {

// The one section header follows the 20-byte file header; its flags are its last field.
uint32_t SectionFlags(const std::string& module);
// The COFF machine field, the file's first two bytes.
uint16_t MachineOf(const std::string& module);

// The result lines as shown, top to bottom.
std::vector<std::string> ResultTexts();
extern const std::vector<std::string> kEmptyLines;

// The name shown by the folder browser's selected tree item.
std::string SelectedFolderName(HWND browser);

// A DROPFILES block in movable global memory, as the platform hands it to WM_DROPFILES, with
// wide (UTF-16) names as the shell gives them.
HGLOBAL MakeDrop(const std::vector<std::wstring>& paths);
// Sends WM_DROPFILES and waits until the run it started (if any) is over; returns the message
// box the drop showed, if any (closed with OK).
MessageBoxView DropFiles(HGLOBAL drop);
// Pumps messages as the program does until the window's run is over; false (with a test failure)
// when it still goes on after minutes: then it is stopped.
bool WaitForJob();

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// The status bar's one part, as shown (UTF-8).
std::string StatusText();
// The whole text of the status bar's tool tip (UTF-8).
std::string StatusTipText();
// A field's text, exactly as shown (UTF-8).
std::string ShownText(HWND window);
extern const char kDash[];  // the em dash between a source's path and its size

// Removes what the window keeps for the user between starts, so a test starts as a first start.
void ForgetKeptChoices();

// Dispatches what is waiting as the program's own loop does: the window's keys first, then the
// dialog keys, then the controls. Returns whether a WM_QUIT was taken out.
bool PumpAsTheProgram();
// A key pressed and let go in the window that has the focus, with the modifiers held, then the
// queue pumped as the program does. Alt makes it a system key, as the keyboard does.
enum Modifier { kNone = 0, kControl = 1, kShift = 2, kAlt = 4 };
void PressKey(WPARAM key, int modifiers = kNone);

constexpr int kFileNameBox = 0x47C;   // the file dialog's file name box (cmb13)
constexpr int kFileNameEdit = 0x480;  // the older dialogs' name field (edt1)
constexpr int kSelectAttempts = 20;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetKeptChoices();
    startDirectory_ = CurrentDirectory();
    // The window writes into the current directory: keep that away from the build folder.
    SetCurrentDirectoryA(work_.Path().c_str());
    SourcePath.clear();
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
    MessageBoxView Error;          // a message box after the browser, if any
  };

  enum class FolderAction { Cancel, AcceptAsOpened, SelectThenAccept, SelectRemoveThenAccept };

  FolderRun TargetFolder(FolderAction action, const std::string& folder = "") {
    FolderRun run;
    HWND browser = nullptr;
    bool accepted = false;
    int attempts = 0;
    const bool selects =
        action == FolderAction::SelectThenAccept || action == FolderAction::SelectRemoveThenAccept;
    const std::string leaf = folder.substr(folder.find_last_of('\\') + 1);
    DriveResult drive = Drive(
        [&] {
          if (browser == nullptr) {
            browser = FindDialog("Select Target Folder");
            if (browser == nullptr) return false;
            run.Caption = WindowText(browser);
            run.ShowsTitle =
                uitest::FindChildWithText(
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
        [&] {
          Command(CMD_ASSEMBLE);
          WaitForJob();
        });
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

}  // namespace uitest
