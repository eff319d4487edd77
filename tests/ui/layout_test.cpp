// The form as the user sees it: which control names which, where each lies against the others,
// the window's texts at the start; every window made with the wide calls; and the whole window
// laid out again for another DPI.
#include <algorithm>
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace uitest;

namespace {

// The form's controls as created, with the handles the window kept for them.
std::vector<HWND> FormControls() {
  std::vector<HWND> form;
  for (HWND child : ChildWindows(MainWindow)) {
    if (child != CommandBand && child != StatusBar) form.push_back(child);
  }
  return form;
}

RECT RectOf(HWND control) { return ClientRectIn(control, MainWindow); }

int MiddleY(const RECT& r) { return (r.top + r.bottom) / 2; }

int FontHeight(HWND control) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HDC dc = GetDC(control);
  HGDIOBJ kept = SelectObject(dc, font);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, kept);
  ReleaseDC(control, dc);
  return metrics.tmHeight;
}

// The middle of the line of text a label shows at its top.
int TextMiddleY(HWND label) { return RectOf(label).top + FontHeight(label) / 2; }

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Each field label names the control to its right: right-aligned, on the same line, ending
// before the control starts.
TEST_F(MainWindowTest, EachLabelNamesTheControlOnItsRight) {
  const struct {
    HWND Label;
    const char* Text;
    HWND Control;
  } kPairs[] = {
      {FieldLabels[0], "Data Alignment", AlignmentList},
      {TargetKindLabel, "Target", TargetKindList},
      {FieldLabels[1], "Target Folder", TargetFolderLine},
      {FieldLabels[2], "Module Name", ModuleNameField},
      {FieldLabels[3], "Label Name", LabelNameField},
  };
  for (const auto& pair : kPairs) {
    SCOPED_TRACE(pair.Text);
    EXPECT_EQ(WindowText(pair.Label), pair.Text);
    EXPECT_EQ(GetWindowLongW(pair.Label, GWL_STYLE) & SS_TYPEMASK, SS_RIGHT);
    const RECT label = RectOf(pair.Label);
    const RECT control = RectOf(pair.Control);
    EXPECT_LE(label.right, control.left) << "the label runs into its control";
    EXPECT_LE(control.left - label.right, 20) << "the label stands far from its control";
    // A text line shows its text at its top, as a label does; a field or list in its middle.
    const int middle =
        ClassName(pair.Control) == "Static" ? TextMiddleY(pair.Control) : MiddleY(control);
    EXPECT_NEAR(TextMiddleY(pair.Label), middle, 4) << "not on one line with its control";
  }
  // The check box says what it does itself, beside the label it concerns.
  EXPECT_EQ(WindowText(HeaderBox), "C header");
  EXPECT_EQ(GetWindowLongW(HeaderBox, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  EXPECT_NEAR(MiddleY(RectOf(HeaderBox)), MiddleY(RectOf(LabelNameField)), 2);
  EXPECT_GT(RectOf(HeaderBox).left, RectOf(LabelNameField).right);
}

// What the user sees at the start: nothing overlaps, everything lies inside the window and clear of
// the status bar, the result lines stand one below the other under the fields.
TEST_F(MainWindowTest, FormControlsLieInsideTheWindowWithoutOverlapping) {
  RECT client;
  GetClientRect(MainWindow, &client);
  const RECT band = RectOf(CommandBand);
  const RECT status = RectOf(StatusBar);
  const std::vector<HWND> form = FormControls();
  ASSERT_FALSE(form.empty());
  for (size_t i = 0; i < form.size(); ++i) {
    const RECT r = RectOf(form[i]);
    SCOPED_TRACE(ClassName(form[i]) + " '" + WindowText(form[i]) + "'");
    EXPECT_TRUE(IsWindowVisible(form[i]));
    EXPECT_GE(r.left, 0);
    // Text lines end short of the edge, so an ellipsis is seen and not cut off by the frame.
    EXPECT_LE(r.right, client.right - 5);
    EXPECT_GE(r.top, band.bottom);
    EXPECT_LE(r.bottom, status.top);
    for (size_t j = i + 1; j < form.size(); ++j) {
      EXPECT_FALSE(Overlap(r, RectOf(form[j])))
          << "overlaps " << ClassName(form[j]) << " '" << WindowText(form[j]) << "'";
    }
  }
  for (int i = 0; i < kResultLineCount; ++i) {
    const RECT line = RectOf(ResultLines[i]);
    EXPECT_GT(line.top, RectOf(LabelNameField).bottom) << "result line " << i;
    EXPECT_GT(line.right - line.left, (client.right - client.left) * 3 / 4) << "result line " << i;
    if (i > 0) {
      EXPECT_EQ(line.left, RectOf(ResultLines[i - 1]).left);
      EXPECT_GE(line.top, RectOf(ResultLines[i - 1]).bottom);
    }
  }
  // The texts of a first start.
  EXPECT_EQ(WindowText(AlignmentList), "4");
  EXPECT_EQ(WindowText(TargetKindList), "i386 Windows + MASM");
  EXPECT_EQ(SendMessageW(HeaderBox, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(WindowText(TargetFolderLine), "No Target Set");
  EXPECT_EQ(WindowText(ModuleNameField), "");
  EXPECT_EQ(WindowText(LabelNameField), "");
  EXPECT_EQ(ResultTexts(), (std::vector<std::string>{"-", "-", "-", "-", ""}));
  // The lists are pick-only; the text lines end a long text with an ellipsis.
  for (HWND list : {AlignmentList, TargetKindList}) {
    EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
  }
  EXPECT_EQ(GetWindowLongW(TargetFolderLine, GWL_STYLE) & SS_ELLIPSISMASK, SS_PATHELLIPSIS);
  for (HWND line : ResultLines) {
    EXPECT_EQ(GetWindowLongW(line, GWL_STYLE) & SS_ELLIPSISMASK, SS_ENDELLIPSIS);
  }
}

// The window class and every window the program makes are Unicode windows: typed text, names and
// messages reach them without a trip through the code page.
TEST_F(MainWindowTest, EveryWindowIsMadeWithTheWideCalls) {
  CloseMainWindow();
  std::vector<CreatedWindow> created;
  {
    CreationRecorder recorder;
    OpenMainWindow();
    created = recorder.Created();
  }
  ASSERT_GT(created.size(), 10u);
  wchar_t className[64] = {};
  GetClassNameW(MainWindow, className, 64);
  EXPECT_EQ(Utf8(className), "kobi_Class");
  for (const CreatedWindow& window : created) {
    if (!IsWindow(window.Window)) continue;  // made and gone again by the platform itself
    // Windows that a control makes for itself (a list's drop-down part, a tool tip of the tool
    // bar) follow the control; the program's own are the main window and its descendants and
    // the status bar's tool tip.
    const bool own = window.Window == MainWindow || IsChild(MainWindow, window.Window) ||
                     window.Window == StatusTip;
    if (!own) continue;
    SCOPED_TRACE(window.Class + " '" + window.Text + "'");
    EXPECT_TRUE(IsWindowUnicode(window.Window));
  }
}

struct Placed {
  HWND Window;
  RECT Rect;
};

std::vector<Placed> PlacesOfEveryControl() {
  std::vector<Placed> places;
  for (HWND control : FormControls()) places.push_back({control, RectOf(control)});
  return places;
}

// Tells the window it now lies on a monitor of that DPI, as the platform does when it is moved
// there, with the platform's suggestion: the size scaled, around the same centre.
void MoveToDpi(UINT dpi, UINT from) {
  RECT outer;
  GetWindowRect(MainWindow, &outer);
  const int width = MulDiv(outer.right - outer.left, static_cast<int>(dpi), static_cast<int>(from));
  const int height =
      MulDiv(outer.bottom - outer.top, static_cast<int>(dpi), static_cast<int>(from));
  RECT suggested = {outer.left, outer.top, outer.left + width, outer.top + height};
  SendMessageW(MainWindow, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
               reinterpret_cast<LPARAM>(&suggested));
  DrainMessages();
}

// Moved to a monitor of another DPI, the window, the band, the tool bar's pictures and every
// control of the form are laid out anew in proportion; moved back, everything is where it was.
TEST_F(MainWindowTest, WindowIsLaidOutAgainForTheDpiOfItsMonitor) {
  ASSERT_EQ(WindowDpi, 96u) << "the in-process tests run at 96 dpi";
  const std::vector<Placed> at96 = PlacesOfEveryControl();
  RECT outer96;
  GetWindowRect(MainWindow, &outer96);
  const RECT band96 = RectOf(CommandBand);
  const int fieldFont96 = FontHeight(ModuleNameField);
  const int labelFont96 = FontHeight(FieldLabels[0]);
  // The buttons keep their states through the change.
  SendMessageW(ToolBar, TB_ENABLEBUTTON, CMD_TARGET_FOLDER, TRUE);

  const struct {
    UINT Dpi;
    int Picture;  // the tool bar strip of the nearest size
  } kDpis[] = {{144, 48}, {120, 40}, {192, 64}, {72, 24}};
  for (const auto& c : kDpis) {
    SCOPED_TRACE("at " + std::to_string(c.Dpi) + " dpi");
    MoveToDpi(c.Dpi, 96);
    ASSERT_TRUE(IsWindow(MainWindow));
    const auto scaled = [&](int pixels) { return MulDiv(pixels, static_cast<int>(c.Dpi), 96); };
    RECT outer;
    GetWindowRect(MainWindow, &outer);
    EXPECT_EQ(outer.right - outer.left, scaled(outer96.right - outer96.left));
    EXPECT_EQ(outer.bottom - outer.top, scaled(outer96.bottom - outer96.top));
    for (const Placed& place : at96) {
      SCOPED_TRACE(ClassName(place.Window) + " '" + WindowText(place.Window) + "'");
      const RECT now = RectOf(place.Window);
      EXPECT_NEAR(now.left, scaled(place.Rect.left), 1);
      EXPECT_NEAR(now.top, scaled(place.Rect.top), 1);
      EXPECT_NEAR(now.right - now.left, scaled(place.Rect.right - place.Rect.left), 1);
      if (ClassName(place.Window) != "ComboBox") {  // a closed list is as high as its text
        EXPECT_NEAR(now.bottom - now.top, scaled(place.Rect.bottom - place.Rect.top), 1);
      }
    }
    EXPECT_EQ(RectOf(CommandBand).bottom - RectOf(CommandBand).top,
              scaled(band96.bottom - band96.top));
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(ToolBar, TB_GETIMAGELIST, 0, 0));
    int pictureWidth = 0, pictureHeight = 0;
    ImageList_GetIconSize(images, &pictureWidth, &pictureHeight);
    EXPECT_EQ(pictureWidth, c.Picture);
    EXPECT_EQ(pictureHeight, c.Picture);
    EXPECT_TRUE(ButtonEnabled(CMD_TARGET_FOLDER));
    EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));
    // Texts grow with the DPI, within a pixel or two of the scaled height.
    EXPECT_NEAR(FontHeight(ModuleNameField), scaled(fieldFont96), 2);
    EXPECT_NEAR(FontHeight(FieldLabels[0]), scaled(labelFont96), 2);
    // The status bar lies along the bottom again.
    RECT client;
    GetClientRect(MainWindow, &client);
    EXPECT_EQ(RectOf(StatusBar).bottom, client.bottom);
    EXPECT_EQ(RectOf(StatusBar).right - RectOf(StatusBar).left, client.right);

    MoveToDpi(96, c.Dpi);
    GetWindowRect(MainWindow, &outer);
    EXPECT_EQ(outer.right - outer.left, outer96.right - outer96.left);
    EXPECT_EQ(outer.bottom - outer.top, outer96.bottom - outer96.top);
    for (const Placed& place : at96) {
      const RECT now = RectOf(place.Window);
      EXPECT_TRUE(EqualRect(&now, &place.Rect))
          << ClassName(place.Window) << " '" << WindowText(place.Window)
          << "' is not back at 96 dpi";
    }
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageW(ModuleNameField, WM_GETFONT, 0, 0)),
              GetStockObject(ANSI_FIXED_FONT));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageW(FieldLabels[0], WM_GETFONT, 0, 0)),
              GetStockObject(ANSI_VAR_FONT));
  }
}

}  // namespace
