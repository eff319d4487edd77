// The About box, opened through the About command of the real main window: its template, text,
// banner and title, how it closes, and that opening it leaves no GDI objects behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell.h"
#include "ui_harness.h"

using uitest::ClassName;
using uitest::ClientRectIn;
using uitest::Drive;
using uitest::DriveResult;
using uitest::FindDialog;
using uitest::WindowText;

namespace {

// Lines 2 to 20 of the description; line 1 is a notice of the program's own.
const std::vector<std::string> kAboutLinesAfterNotice = {
    "",
    "Assemble any file into a Microsoft Format COFF object module",
    "ready to be linked into any MASM application.",
    "",
    "OUTPUT",
    "    1. Object Module",
    "    2. Matching Include File",
    "",
    "OPERATION",
    "    1. Select the file to place in a COFF object module.",
    "    2. Select the target folder to write the results to.",
    "    3. Press the assemble button.",
    "",
    "WARNING",
    "    Operation will overwrite files of the same name.",
    "",
    "RESULTS",
    "    Results are displayed in the lower part of the window",
    "    when the files are written to disk.",
};

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));  // after the last CR LF: must be empty
  return lines;
}

struct TitlePixels {
  int White = 0;
  int Black = 0;
  int StrayWhite = 0;  // white or black right of the title, where only the gradient belongs
};

// Counts the title's pixels as they are on screen in the banner's top-left corner.
TitlePixels ReadTitlePixels(HWND dialog) {
  TitlePixels pixels;
  HDC dc = GetDC(dialog);
  for (int y = 10; y < 42; ++y) {
    for (int x = 10; x < 402; ++x) {
      COLORREF colour = GetPixel(dc, x, y);
      bool white = colour == RGB(255, 255, 255);
      bool black = colour == RGB(0, 0, 0);
      if (x < 160) {
        pixels.White += white;
        pixels.Black += black;
      } else {
        pixels.StrayWhite += white || black;
      }
    }
  }
  ReleaseDC(dialog, dc);
  return pixels;
}

// Everything the tests look at while the box is open.
struct AboutView {
  bool Shown = false;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  RECT Window = {};
  std::vector<int> Ids;
  std::vector<std::string> Classes;
  std::string Text;
  std::string OkText;
  DWORD BannerStyle = 0;
  RECT Banner = {};
  HBITMAP BannerPicture = nullptr;
  BITMAP BannerBitmap = {};
  HICON Icon = nullptr;
  bool OpenAfterEscape = false;
  TitlePixels AfterOpening;
  TitlePixels AfterBannerRepaint;
  TitlePixels AfterBoxRepaint;
};

class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::OpenMainWindow();
    ASSERT_TRUE(IsWindow(MainWindow));
  }
  void TearDown() override { uitest::CloseMainWindow(); }

  // Opens the box with CMD_ABOUT, looks at it, tries Escape, repaints, then presses OK.
  AboutView OpenAndClose(bool look) {
    AboutView view;
    HWND dialog = nullptr;
    int phase = 0;
    LRESULT result = -1;
    DriveResult drive = Drive(
        [&] {
          if (phase == 0) {
            dialog = FindDialog(" About");
            if (dialog == nullptr) return false;
            view.Shown = true;
            UpdateWindow(dialog);
            if (look) Look(dialog, view);
            // Escape goes through the dialog manager as IDCANCEL; send the command as well.
            PostMessageA(GetDlgItem(dialog, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            phase = 1;
            return false;
          }
          // Posted input comes before timer ticks: Escape has been handled by now.
          view.OpenAfterEscape = IsWindow(dialog) && IsWindowVisible(dialog);
          HWND banner = GetDlgItem(dialog, IDC_ABOUT_BANNER);
          RedrawWindow(banner, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
          view.AfterBannerRepaint = ReadTitlePixels(dialog);
          RedrawWindow(dialog, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
          view.AfterBoxRepaint = ReadTitlePixels(dialog);
          SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
          return true;
        },
        [&] {
          result = SendMessageA(MainWindow, WM_COMMAND, CMD_ABOUT, reinterpret_cast<LPARAM>(ToolBar));
        });
    EXPECT_TRUE(drive.StepFinished) << "the About box never showed";
    EXPECT_FALSE(drive.WatchdogFired) << "OK did not close it";
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(IsWindow(dialog));
    return view;
  }

  static void Look(HWND dialog, AboutView& view) {
    view.Style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    view.ExStyle = static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE));
    GetWindowRect(dialog, &view.Window);
    for (HWND child : uitest::ChildWindows(dialog)) {
      view.Ids.push_back(GetDlgCtrlID(child));
      view.Classes.push_back(ClassName(child));
    }
    view.Text = WindowText(GetDlgItem(dialog, IDC_ABOUT_TEXT));
    view.OkText = WindowText(GetDlgItem(dialog, IDOK));
    HWND banner = GetDlgItem(dialog, IDC_ABOUT_BANNER);
    view.BannerStyle = static_cast<DWORD>(GetWindowLongA(banner, GWL_STYLE));
    view.Banner = ClientRectIn(banner, dialog);
    view.BannerPicture = reinterpret_cast<HBITMAP>(SendMessageA(banner, STM_GETIMAGE, IMAGE_BITMAP, 0));
    GetObjectA(view.BannerPicture, sizeof view.BannerBitmap, &view.BannerBitmap);
    view.Icon = reinterpret_cast<HICON>(
        SendMessageA(GetDlgItem(dialog, IDC_ABOUT_ICON), STM_GETICON, 0, 0));
    view.AfterOpening = ReadTitlePixels(dialog);
  }
};

TEST_F(AboutBoxTest, ShowsTheTemplateWithBannerIconAndText) {
  AboutView view = OpenAndClose(true);
  ASSERT_TRUE(view.Shown);

  // The platform adds WS_CLIPSIBLINGS to every top-level window.
  EXPECT_EQ(view.Style & ~static_cast<DWORD>(WS_CLIPSIBLINGS), 0x90C008C4u) << std::hex << view.Style;
  EXPECT_EQ(view.Style & WS_SYSMENU, 0u) << "no system menu, no close box";
  EXPECT_EQ(view.ExStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW), 0u);
  EXPECT_EQ(view.Ids, (std::vector<int>{IDC_ABOUT_BANNER, IDC_ABOUT_ICON, IDC_ABOUT_TEXT, IDOK}));
  ASSERT_EQ(view.Classes.size(), 4u);
  EXPECT_STRCASEEQ(view.Classes[0].c_str(), "Static");
  EXPECT_STRCASEEQ(view.Classes[1].c_str(), "Static");
  EXPECT_STRCASEEQ(view.Classes[2].c_str(), "Static");
  EXPECT_STRCASEEQ(view.Classes[3].c_str(), "Button");
  EXPECT_EQ(view.OkText, "OK");

  std::vector<std::string> lines = SplitCrLf(view.Text);
  ASSERT_EQ(lines.size(), 21u) << "20 lines, each ended by CR LF; have:\n" << view.Text;
  EXPECT_FALSE(lines[0].empty()) << "no notice line";
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1), kAboutLinesAfterNotice);
  EXPECT_EQ(lines[20], "");

  EXPECT_EQ(view.BannerStyle & (WS_VISIBLE | SS_TYPEMASK), static_cast<DWORD>(WS_VISIBLE | SS_BITMAP));
  EXPECT_EQ(view.BannerBitmap.bmWidth, 600);
  EXPECT_EQ(view.BannerBitmap.bmHeight, 48);
  EXPECT_EQ(view.Banner.left, 0);
  EXPECT_EQ(view.Banner.top, 0);
  EXPECT_EQ(view.Banner.right, 600);
  EXPECT_EQ(view.Banner.bottom, 48);
  EXPECT_EQ(view.Icon, AppIcon) << "not the application icon";

  // Centred on the work area, not at 10, 10 dialog units.
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  int centreX = (view.Window.left + view.Window.right) / 2;
  int centreY = (view.Window.top + view.Window.bottom) / 2;
  EXPECT_NEAR(centreX, (work.left + work.right) / 2, 2);
  EXPECT_NEAR(centreY, (work.top + work.bottom) / 2, 2);
}

TEST_F(AboutBoxTest, EscapeLeavesItOpenAndOkClosesIt) {
  AboutView view = OpenAndClose(false);
  EXPECT_TRUE(view.OpenAfterEscape) << "Escape closed the box";
  // OpenAndClose checks that OK then closed it.
}

TEST_F(AboutBoxTest, TitleStaysOverTheBannerAfterRepaints) {
  AboutView view = OpenAndClose(true);
  const struct {
    const char* When;
    TitlePixels Pixels;
  } kMoments[] = {{"after opening", view.AfterOpening},
                  {"after the banner repainted", view.AfterBannerRepaint},
                  {"after the whole box repainted", view.AfterBoxRepaint}};
  for (const auto& moment : kMoments) {
    SCOPED_TRACE(moment.When);
    // White strokes and their black shadow, and nothing of either past the title.
    EXPECT_GT(moment.Pixels.White, 40);
    EXPECT_GT(moment.Pixels.Black, 40);
    EXPECT_EQ(moment.Pixels.StrayWhite, 0);
  }
}

TEST_F(AboutBoxTest, OpeningItTwentyTimesLeavesNoGdiObjects) {
  AboutView first = OpenAndClose(true);
  // The picture of a closed box is gone.
  EXPECT_EQ(GetObjectType(first.BannerPicture), 0u) << "banner picture still alive";
  const int afterOne = uitest::GdiObjectCount();
  for (int i = 0; i < 20; ++i) {
    AboutView again = OpenAndClose(true);
    EXPECT_EQ(again.Text, first.Text);
    EXPECT_EQ(again.BannerBitmap.bmWidth, 600);
  }
  const int afterTwenty = uitest::GdiObjectCount();
  EXPECT_EQ(afterTwenty, afterOne) << "GDI objects after 1 opening: " << afterOne
                                   << ", after 21: " << afterTwenty;
}

}  // namespace
