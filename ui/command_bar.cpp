// The command bar (a tool bar of five picture buttons on a gradient band) and the status bar.
#include <cstddef>

#include "shell.h"

#include <commctrl.h>

namespace {

constexpr char kToolBarText[] = "Assemble File As Object Module";

// Left where it is put: the band does not dock to an edge or take its parent's width.
constexpr DWORD kBandStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                             RBS_VARHEIGHT | CCS_NODIVIDER | CCS_NOPARENTALIGN;
static_assert(kBandStyle == 0x56000248, "band style");

// Transparent and flat so the band's gradient shows through and between the buttons; each button
// says what it does in a tool tip.
constexpr DWORD kToolBarStyle =
    WS_CHILD | WS_VISIBLE | TBSTYLE_TRANSPARENT | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER;
static_assert(kToolBarStyle == 0x50008940, "tool bar style");

constexpr UINT kBandFields = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_BACKGROUND | RBBIM_ID;
static_assert(kBandFields == 0x1B1, "band fields");

// The band record up to and including cxHeader; the headers' full record has grown since.
constexpr UINT kBandInfoSize = offsetof(REBARBANDINFOA, cxHeader) + sizeof(UINT);
static_assert(kBandInfoSize == 80, "band record size");

static_assert(sizeof(TBBUTTON) == 20, "tool bar button record");

constexpr int kPictureSize = 32;
constexpr int kButtonPadding = 12;
constexpr int kToolBarIndent = 5;
constexpr int kToolBarWidth = 500;
constexpr int kToolBarHeight = 40;

// Picture index, position and command id run in the same order; no text, no separators.
constexpr TBBUTTON kButtons[] = {
    {0, CMD_OPEN_SOURCE, TBSTATE_ENABLED, BTNS_BUTTON, {0, 0}, 0, 0},
    {1, CMD_TARGET_FOLDER, TBSTATE_ENABLED, BTNS_BUTTON, {0, 0}, 0, 0},
    {2, CMD_ASSEMBLE, TBSTATE_ENABLED, BTNS_BUTTON, {0, 0}, 0, 0},
    {3, CMD_ABOUT, TBSTATE_ENABLED, BTNS_BUTTON, {0, 0}, 0, 0},
    {4, CMD_EXIT, TBSTATE_ENABLED, BTNS_BUTTON, {0, 0}, 0, 0},
};
constexpr int kButtonCount = sizeof kButtons / sizeof kButtons[0];

// What each button does, with its key where it has one.
struct ButtonTip {
  int Command;
  const wchar_t* Text;
};
constexpr ButtonTip kButtonTips[] = {
    {CMD_OPEN_SOURCE, L"Open source file (Ctrl+O)"},
    {CMD_TARGET_FOLDER, L"Choose target folder"},
    {CMD_ASSEMBLE, L"Assemble (Enter)"},
    {CMD_ABOUT, L"About Quillbyte (F1)"},
    {CMD_EXIT, L"Exit"},
};
const wchar_t* TipFor(UINT_PTR command) {
  for (const ButtonTip& tip : kButtonTips) {
    if (static_cast<UINT_PTR>(tip.Command) == command) return tip.Text;
  }
  return nullptr;
}

// One part reaching the right edge of the bar.
constexpr int kStatusPartEdges[] = {-1};

// The tool bar asks its parent, the band control, for the text of a button's tool tip.
bool AnswerToolTip(LPARAM lParam) {
  NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
  if (header->code == TTN_GETDISPINFOW) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    const wchar_t* text = TipFor(info->hdr.idFrom);
    if (text == nullptr) return false;
    info->lpszText = const_cast<wchar_t*>(text);
    info->hinst = nullptr;
    return true;
  }
  if (header->code == TTN_GETDISPINFOA) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    const wchar_t* text = TipFor(info->hdr.idFrom);
    if (text == nullptr) return false;
    // The tips are plain ASCII, so the record's own 80-byte area takes them whole.
    int length = 0;
    while (text[length] != 0 && length < 79) {
      info->szText[length] = static_cast<char>(text[length]);
      ++length;
    }
    info->szText[length] = '\0';
    info->lpszText = info->szText;
    info->hinst = nullptr;
    return true;
  }
  return false;
}

// The band control's additions: the tool tips of its tool bar, and its background picture.
// The picture is painted from the band control's top-left corner whenever the control erases,
// the transparent tool bar's erasing included. The band control of Wine ignores a band's
// background picture and paints a plain theme colour instead; on Windows the control would
// paint this very picture at this very place itself, so the result is the same there.
LRESULT CALLBACK EraseWithBandPicture(HWND band, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR) {
  if (message == WM_NOTIFY && AnswerToolTip(lParam)) return 0;
  if (message != WM_ERASEBKGND || BandPicture == nullptr) {
    return DefSubclassProc(band, message, wParam, lParam);
  }
  HDC target = reinterpret_cast<HDC>(wParam);
  BITMAP size;
  GetObjectA(BandPicture, sizeof size, &size);
  HDC source = CreateCompatibleDC(target);
  HGDIOBJ kept = SelectObject(source, BandPicture);
  BitBlt(target, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, kept);
  DeleteDC(source);
  return TRUE;
}

}  // namespace

// The band control across the top-left of the parent, as wide as the screen.
HWND CreateCommandBand(HINSTANCE instance, HWND parent, int height) {
  HWND band = CreateWindowExA(0, REBARCLASSNAMEA, nullptr, kBandStyle, 0, 0, ScreenWidth, height,
                              parent, nullptr, instance, nullptr);
  SetWindowSubclass(band, EraseWithBandPicture, 0, 0);
  ShowWindow(band, SW_SHOW);
  UpdateWindow(band);
  return band;
}

// Creates the tool bar and makes it the band control's one band, over the gradient picture.
HWND InsertToolBarBand(HWND band) {
  HWND toolBar = CreateToolBar(band);

  REBARBANDINFOA info{};
  info.cbSize = kBandInfoSize;
  info.fMask = kBandFields;
  info.fStyle = RBBS_FIXEDBMP;  // the picture stays put when the band changes size
  info.hwndChild = toolBar;
  info.cxMinChild = 0;
  info.cyMinChild = 44;
  info.hbmBack = BandPicture;
  info.wID = ID_COMMAND_BAND;
  SendMessageA(band, RB_INSERTBANDA, 0, reinterpret_cast<LPARAM>(&info));
  return toolBar;
}

// The five picture buttons, all enabled; start-up disables the ones that must wait.
HWND CreateToolBar(HWND parent) {
  HWND toolBar = CreateWindowExA(0, TOOLBARCLASSNAMEA, kToolBarText, kToolBarStyle, 0, 0,
                                 kToolBarWidth, kToolBarHeight, parent, nullptr, ModuleInstance,
                                 nullptr);
  SendMessageA(toolBar, TB_SETPADDING, 0, MAKELPARAM(kButtonPadding, kButtonPadding));
  SendMessageA(toolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(toolBar, TB_SETBITMAPSIZE, 0, MAKELONG(kPictureSize, kPictureSize));
  SendMessageA(toolBar, TB_SETBUTTONSIZE, 0, MAKELONG(kPictureSize, kPictureSize));
  SendMessageA(toolBar, TB_SETINDENT, kToolBarIndent, 0);

  // A NULL instance means nID carries a bitmap handle rather than a resource id.
  TBADDBITMAP pictures;
  pictures.hInst = nullptr;
  pictures.nID = reinterpret_cast<UINT_PTR>(ToolBarPicture);
  SendMessageA(toolBar, TB_ADDBITMAP, kButtonCount, reinterpret_cast<LPARAM>(&pictures));

  // The disabled looks are pictures of their own, pale and grey, so that a button that cannot be
  // used plainly looks so. The tool bar keeps the list until it is destroyed.
  if (DisabledToolBarPicture != nullptr) {
    HIMAGELIST disabled = ImageList_Create(kPictureSize, kPictureSize, ILC_COLOR32, kButtonCount, 0);
    ImageList_Add(disabled, DisabledToolBarPicture, nullptr);
    SendMessageA(toolBar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabled));
  }

  for (const TBBUTTON& button : kButtons) {
    SendMessageA(toolBar, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
  }
  return toolBar;
}

// An empty status bar of one part, without a size grip: the main window has a fixed size.
HWND CreateStatusBar(HWND parent) {
  HWND bar = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, nullptr, parent, IDC_STATUS_BAR);
  SendMessageA(bar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(kStatusPartEdges));
  return bar;
}
