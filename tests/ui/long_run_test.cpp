// A long run in the window: the drop is back at once and the bundle is made on a thread of its
// own, the form locked and the status bar counting what was read; Escape, or closing the window,
// stops it and leaves the earlier files whole and nothing new beside them.
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace uitest;

namespace {

// Far more files than the few ticks the test needs to look at the window: under Wine such a
// bundle takes seconds, and each file is a point where a stop is seen. On a loaded machine
// the test's own steps between seeing the run and pressing Escape took as long as a bundle
// of 1,000 files.
constexpr int kFolders = 30;
constexpr int kFilesPerFolder = 100;
constexpr char kFileCount[] = "3,000";  // as the status bar writes kFolders * kFilesPerFolder

void MakeManyFiles(const std::string& folder) {
  CreateDirectoryW(Wide(folder).c_str(), nullptr);
  for (int d = 0; d < kFolders; ++d) {
    const std::string part = folder + "\\part" + std::to_string(d);
    CreateDirectoryW(Wide(part).c_str(), nullptr);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      uitest::WriteBytes(part + "\\file" + std::to_string(f) + ".bin",
                         std::string(512, 'a' + d % 26));
    }
  }
}

// Pumps as the program does until done() holds; false when it still does not after a minute.
template <typename Done>
bool PumpUntil(Done done) {
  const DWORD limit = GetTickCount() + 60000;
  while (!done()) {
    if (static_cast<LONG>(GetTickCount() - limit) > 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    PumpAsTheProgram();
  }
  return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Lockable {
  const char* Name;
  HWND* Control;
};
const Lockable kFormControls[] = {{"alignment list", &AlignmentList},
                                  {"target list", &TargetKindList},
                                  {"module name", &ModuleNameField},
                                  {"label name", &LabelNameField},
                                  {"header box", &HeaderBox}};
const struct {
  int Command;
  bool LockedDuringRun;
} kButtonsDuringRun[] = {{CMD_OPEN_SOURCE, true},
                         {CMD_TARGET_FOLDER, true},
                         {CMD_ASSEMBLE, true},
                         {CMD_ABOUT, false},
                         {CMD_EXIT, false}};

bool AcceptsDrops() { return (GetWindowLongW(MainWindow, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }

TEST_F(MainWindowTest, LongBundleGoesOnWhileTheWindowAnswersAndIsStoppedAsAsked) {
  const struct {
    const char* How;
    bool Closes;  // the window closes once the run has stopped
  } kCases[] = {{"Escape", false}, {"closing the window", true}};
  TempFolder drops("long");
  const std::string folder = drops / "many";
  MakeManyFiles(folder);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.How);
    if (!IsWindow(MainWindow)) uitest::OpenMainWindow();
    TempFolder target("out");
    uitest::WriteBytes(drops / "source.bin", "src");
    MakeReady(drops / "source.bin", target.Path());
    uitest::WriteBytes(target / "many.obj", "earlier module");
    uitest::WriteBytes(target / "many.h", "earlier header");
    SetFocus(LabelNameField);

    HGLOBAL drop = MakeDrop({Wide(folder)});
    SendMessageW(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    // The drop is back before the bundle is made: the window still counts the files.
    const std::string counting = folder + kDash + "bundling, ";
    EXPECT_EQ(StatusTipText().substr(0, counting.size()), counting)
        << "the window waited for the whole run";
    EXPECT_TRUE(PumpUntil([&] {
      const std::string shown = StatusTipText();
      return shown.find(" of " + std::string(kFileCount) + " files, ") != std::string::npos &&
             EndsWith(shown, "; Esc stops");
    })) << "status bar: " << StatusTipText();
    for (const Lockable& control : kFormControls) {
      EXPECT_FALSE(IsWindowEnabled(*control.Control)) << control.Name << " not locked";
    }
    for (const auto& button : kButtonsDuringRun) {
      EXPECT_EQ(ButtonEnabled(button.Command), !button.LockedDuringRun) << button.Command;
    }
    EXPECT_FALSE(AcceptsDrops()) << "drops are taken during the run";
    // Enter would assemble, and a drop that slips through would bundle: neither may start a
    // second run over the first.
    PressKey(VK_RETURN);
    SendMessageW(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({Wide(folder)})), 0);
    EXPECT_EQ(StatusTipText().substr(0, counting.size()), counting);

    if (c.Closes) {
      SendMessageW(MainWindow, WM_CLOSE, 0, 0);
      EXPECT_TRUE(IsWindow(MainWindow)) << "closed before the run stopped";
      EXPECT_TRUE(EndsWith(StatusTipText(), "; stopping")) << StatusTipText();
    } else {
      // The key is pumped as the program would: the run may be over before it returns.
      PressKey(VK_ESCAPE);
    }
    ASSERT_TRUE(WaitForJob());

    EXPECT_EQ(FolderEntries(target.Path()), (std::vector<std::string>{"many.h", "many.obj"}));
    EXPECT_EQ(ReadBytes(target / "many.obj"), "earlier module");
    EXPECT_EQ(ReadBytes(target / "many.h"), "earlier header");
    if (c.Closes) {
      EXPECT_FALSE(IsWindow(MainWindow)) << "the window did not close once the run stopped";
      uitest::CloseMainWindow();
      SetCurrentDirectoryW(Wide(work_.Path()).c_str());
      continue;
    }
    ASSERT_TRUE(IsWindow(MainWindow)) << "Escape closed the window";
    EXPECT_EQ(StatusTipText(), folder + kDash + "not bundled: stopped; nothing was changed");
    EXPECT_EQ(ResultTexts(), kEmptyLines);
    for (const Lockable& control : kFormControls) {
      EXPECT_TRUE(IsWindowEnabled(*control.Control)) << control.Name << " still locked";
    }
    for (const auto& button : kButtonsDuringRun) {
      EXPECT_TRUE(ButtonEnabled(button.Command)) << button.Command;
    }
    EXPECT_TRUE(AcceptsDrops());
    EXPECT_EQ(GetFocus(), LabelNameField) << "the focus did not come back";
    SetCurrentDirectoryW(Wide(work_.Path()).c_str());
  }
}

}  // namespace
