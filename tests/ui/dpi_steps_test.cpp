// The window and the About box as laid out for the DPI the system runs at: every text fits its
// control, measured with the control's own font; nothing overlaps or runs past the window's edge;
// the tool bar's pictures are drawn for the DPI and fill their buttons. tests/wine/high_dpi.sh
// runs these at every display scale the system offers, from 96 to 192 dpi, and QUILLBYTE_DPI
// says which one each run is for.
#include <cstdlib>
#include <string>
#include <vector>

#include "dpi.h"
#include "window_fixture.h"

using namespace uitest;

namespace {

UINT WantedDpi() {
  const char* wanted = std::getenv("QUILLBYTE_DPI");
  return wanted != nullptr ? static_cast<UINT>(std::atoi(wanted)) : 0;
}

std::wstring WideText(HWND control) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, &text[0], static_cast<int>(text.size()))));
  return text;
}

// What a text needs in a control's font: its width on one line, and the height of a line.
SIZE OneLine(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  HGDIOBJ kept = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, kept);
  ReleaseDC(control, dc);
  return {size.cx, metrics.tmHeight};
}

// The height a text takes in a control's font, wrapped at the control's width as a static text
// control wraps it.
int WrappedHeight(HWND control, const std::wstring& text) {
  RECT client;
  GetClientRect(control, &client);
  HDC dc = GetDC(control);
  HGDIOBJ kept = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT box = {0, 0, client.right, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  SelectObject(dc, kept);
  ReleaseDC(control, dc);
  return box.bottom - box.top;
}

std::string Named(HWND control) { return ClassName(control) + " '" + WindowText(control) + "'"; }

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Every text of a dialog or the form's: its static texts on one line within their width and
// height, buttons and check boxes with their whole text.
void ExpectTextsFit(const std::vector<HWND>& controls) {
  for (HWND control : controls) {
    const std::wstring text = WideText(control);
    if (text.empty()) continue;
    SCOPED_TRACE(Named(control));
    RECT client;
    GetClientRect(control, &client);
    const std::string kind = ClassName(control);
    if (kind == "Static") {
      if ((GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) > SS_RIGHT) continue;  // a picture
      if (text.find(L'\n') != std::wstring::npos) {
        // Lines of their own: none may wrap, and the last must not be cut off.
        size_t start = 0;
        while (start <= text.size()) {
          size_t end = text.find(L"\r\n", start);
          if (end == std::wstring::npos) end = text.size();
          const std::wstring line = text.substr(start, end - start);
          EXPECT_LE(OneLine(control, line).cx, client.right)
              << "wraps: '" << Utf8(line) << "'";
          start = end + 2;
        }
        EXPECT_LE(WrappedHeight(control, text), client.bottom) << "the last lines are cut off";
      } else {
        const SIZE need = OneLine(control, text);
        EXPECT_LE(need.cx, client.right) << "wraps or is shortened";
        EXPECT_LE(need.cy, client.bottom) << "cut off below";
      }
    } else if (kind == "Button") {
      SIZE ideal = {};
      ASSERT_TRUE(SendMessageW(control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
      EXPECT_LE(ideal.cx, client.right) << "its text is cut off";
      const SIZE need = OneLine(control, text);
      EXPECT_LE(need.cy, client.bottom) << "cut off below";
    }
  }
}

// The controls lie inside the client area, clear of each other; a control may end no nearer the
// edge than margin.
void ExpectApartAndInside(HWND parent, const std::vector<HWND>& controls, int margin) {
  RECT client;
  GetClientRect(parent, &client);
  for (size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(Named(controls[i]));
    const RECT r = ClientRectIn(controls[i], parent);
    EXPECT_GE(r.left, margin);
    EXPECT_LE(r.right, client.right - margin);
    EXPECT_LE(r.bottom, client.bottom);
    for (size_t j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(Overlap(r, ClientRectIn(controls[j], parent)))
          << "overlaps " << Named(controls[j]);
    }
  }
}

class DpiStepTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (WantedDpi() != 0) {
      ASSERT_EQ(SystemDpi(), WantedDpi()) << "the system runs at another DPI";
    }
    ASSERT_EQ(WindowDpi, SystemDpi());
    dpi_ = WindowDpi;
  }
  int Scaled(int pixels) const { return ScaledFor(pixels, dpi_); }
  UINT dpi_ = kBaseDpi;
};

// The form as a first start shows it.
TEST_F(DpiStepTest, FormTextsFitTheirControlsWithoutOverlapping) {
  std::vector<HWND> form;
  for (HWND child : ChildWindows(MainWindow)) {
    if (child != CommandBand && child != StatusBar) form.push_back(child);
  }
  ASSERT_EQ(form.size(), 16u);
  ExpectTextsFit(form);
  // The form keeps the margin it has at 96 dpi from the window's edge.
  ExpectApartAndInside(MainWindow, form, Scaled(10) - 1);
  const RECT band = ClientRectIn(CommandBand, MainWindow);
  const RECT status = ClientRectIn(StatusBar, MainWindow);
  for (HWND control : form) {
    SCOPED_TRACE(Named(control));
    const RECT r = ClientRectIn(control, MainWindow);
    EXPECT_GE(r.top, band.bottom);
    EXPECT_LE(r.bottom, status.top);
  }
}

// The pictures are drawn at the size the DPI asks for and fill their buttons as at 96 dpi, and
// the buttons lie within the band.
TEST_F(DpiStepTest, ToolBarPicturesFillTheirButtons) {
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(ToolBar, TB_GETIMAGELIST, 0, 0));
  int width = 0, height = 0;
  ASSERT_TRUE(ImageList_GetIconSize(images, &width, &height));
  EXPECT_EQ(width, Scaled(32));
  EXPECT_EQ(height, Scaled(32));
  const RECT band = ClientRectIn(CommandBand, MainWindow);
  const int count = static_cast<int>(SendMessageW(ToolBar, TB_BUTTONCOUNT, 0, 0));
  ASSERT_EQ(count, 5);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE("button " + std::to_string(i));
    RECT button = {};
    ASSERT_TRUE(SendMessageW(ToolBar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&button)));
    MapWindowPoints(ToolBar, MainWindow, reinterpret_cast<POINT*>(&button), 2);
    // The picture with the padding around it, as at 96 dpi (32 and 12 pixels).
    EXPECT_LE(button.right - button.left, Scaled(32 + 12) + 1);
    EXPECT_LE(button.bottom - button.top, Scaled(32 + 12) + 1);
    EXPECT_GE(button.right - button.left, width);
    EXPECT_GE(button.top, band.top);
    EXPECT_LE(button.bottom, band.bottom);
  }
}

// The About box: its description whole, no line wrapped nor cut off, the banner across the whole
// box, the controls clear of each other.
TEST_F(DpiStepTest, AboutBoxTextFitsAndTheBannerSpansTheBox) {
  bool looked = false;
  DriveResult drive = Drive(
      [&] {
        HWND dialog = FindDialog(" About");
        if (dialog == nullptr) return false;
        UpdateWindow(dialog);
        std::vector<HWND> controls = ChildWindows(dialog);
        EXPECT_EQ(controls.size(), 4u);
        ExpectTextsFit(controls);
        // The banner lies under the others' top edge: it is checked on its own.
        HWND banner = GetDlgItem(dialog, IDC_ABOUT_BANNER);
        std::vector<HWND> below;
        for (HWND control : controls) {
          if (control != banner) below.push_back(control);
        }
        ExpectApartAndInside(dialog, below, Scaled(5));
        RECT client;
        GetClientRect(dialog, &client);
        const RECT stripe = ClientRectIn(banner, dialog);
        EXPECT_EQ(stripe.left, 0);
        EXPECT_EQ(stripe.top, 0);
        EXPECT_GE(stripe.right, client.right) << "the banner ends short of the box's edge";
        EXPECT_EQ(stripe.bottom, Scaled(48));
        for (HWND control : below) {
          EXPECT_GE(ClientRectIn(control, dialog).top, stripe.bottom) << Named(control);
        }
        // The box is as tall as its description needs: every line, wrapped as the control wraps
        // it, lies inside the description's control, OK below that, and the box's bottom edge
        // below OK with a margin.
        HWND description = GetDlgItem(dialog, IDC_ABOUT_TEXT);
        const RECT text = ClientRectIn(description, dialog);
        const RECT ok = ClientRectIn(GetDlgItem(dialog, IDOK), dialog);
        EXPECT_LE(text.top + WrappedHeight(description, WideText(description)), text.bottom)
            << "the description's last lines are cut off";
        EXPECT_GE(ok.top, text.bottom) << "OK lies over the description";
        EXPECT_LE(ok.bottom + Scaled(5), client.bottom) << "the box ends at or above OK";
        looked = true;
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return true;
      },
      [&] { SendMessageW(MainWindow, WM_COMMAND, CMD_ABOUT, reinterpret_cast<LPARAM>(ToolBar)); });
  EXPECT_TRUE(drive.StepFinished) << "the About box never showed";
  EXPECT_FALSE(drive.WatchdogFired);
  EXPECT_TRUE(looked);
}

}  // namespace
