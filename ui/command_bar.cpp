// The command bar (a tool bar of five picture buttons on a gradient band) and the status bar.
#include <cstddef>

#include "dpi.h"
#include "shell.h"

#include <commctrl.h>

namespace {

constexpr wchar_t kToolBarText[] = L"Assemble File As Object Module";

// Left where it is put: the band does not dock to an edge or take its parent's width.
constexpr DWORD kBandStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                             RBS_VARHEIGHT | CCS_NODIVIDER | CCS_NOPARENTALIGN;

// Transparent and flat so the band's gradient shows through and between the buttons; each button
// says what it does in a tool tip.
constexpr DWORD kToolBarStyle =
    WS_CHILD | WS_VISIBLE | TBSTYLE_TRANSPARENT | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER;

constexpr UINT kBandFields =
    RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_BACKGROUND | RBBIM_ID;

// The band record up to and including cxHeader, the size common controls 6 knows, whatever the
// headers' full record has grown to; the headers' own constant, so it fits 32- and 64-bit builds.
const UINT kBandInfoSize = REBARBANDINFOW_V6_SIZE;

// At 96 dpi; every one is scaled for the window's DPI.
constexpr int kBandHeight = 44;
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

// What each button does, with its key.
struct ButtonTip {
  int Command;
  const wchar_t* Text;
};
constexpr ButtonTip kButtonTips[] = {
    {CMD_OPEN_SOURCE, L"Open source file (Ctrl+O)"},
    {CMD_TARGET_FOLDER, L"Choose target folder (Ctrl+T)"},
    {CMD_ASSEMBLE, L"Assemble (Enter)"},
    {CMD_ABOUT, L"About Quillbyte (F1)"},
    {CMD_EXIT, L"Exit (Alt+F4)"},
};
const wchar_t* TipFor(UINT_PTR command) {
  for (const ButtonTip& tip : kButtonTips) {
    if (static_cast<UINT_PTR>(tip.Command) == command) return tip.Text;
  }
  return nullptr;
}

// The strips of each size, enabled and disabled.
struct Strip {
  int Size;
  int Enabled;
  int Disabled;
};
constexpr Strip kStrips[] = {
    {24, IDB_TOOLBAR_24, IDB_TOOLBAR_DISABLED_24}, {32, IDB_TOOLBAR, IDB_TOOLBAR_DISABLED},
    {40, IDB_TOOLBAR_40, IDB_TOOLBAR_DISABLED_40}, {48, IDB_TOOLBAR_48, IDB_TOOLBAR_DISABLED_48},
    {56, IDB_TOOLBAR_56, IDB_TOOLBAR_DISABLED_56}, {64, IDB_TOOLBAR_64, IDB_TOOLBAR_DISABLED_64},
};

// The button strip is taken at its own size; the map/transparent flags only touch colour tables.
constexpr UINT kToolBarPictureFlags = LR_LOADMAP3DCOLORS | LR_DEFAULTSIZE | LR_LOADTRANSPARENT;

// The size of the pictures now loaded.
int PictureSize = 32;

// The status bar's message, kept to fit it again when the bar's width or font changes.
StatusMessage LastStatus;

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
  GetObjectW(BandPicture, sizeof size, &size);
  HDC source = CreateCompatibleDC(target);
  HGDIOBJ kept = SelectObject(source, BandPicture);
  BitBlt(target, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, kept);
  DeleteDC(source);
  return TRUE;
}

// The tool bar loses its mark when the focus leaves it, so a marked button always means "Enter
// runs this".
LRESULT CALLBACK ToolBarFocusProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR) {
  if (message == WM_KILLFOCUS) SendMessageW(bar, TB_SETHOTITEM, static_cast<WPARAM>(-1), 0);
  return DefSubclassProc(bar, message, wParam, lParam);
}

HBITMAP LoadStrip(int id, UINT flags) {
  return static_cast<HBITMAP>(
      LoadImageW(ModuleInstance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, flags));
}

}  // namespace

int Scaled(int pixels) { return ScaledFor(pixels, WindowDpi); }

int BandHeight() { return Scaled(kBandHeight); }

void LoadBarPictures(UINT dpi) {
  PictureSize = ToolBarPictureSizeFor(dpi);
  for (const Strip& strip : kStrips) {
    if (strip.Size != PictureSize) continue;
    ToolBarPicture = LoadStrip(strip.Enabled, kToolBarPictureFlags);
    DisabledToolBarPicture = LoadStrip(strip.Disabled, LR_CREATEDIBSECTION);
  }
  // The band is as wide as the screen, so its background is stretched to match once, here.
  BandPicture =
      static_cast<HBITMAP>(LoadImageW(ModuleInstance, MAKEINTRESOURCEW(IDB_GRADIENT), IMAGE_BITMAP,
                                      ScreenWidth, ScaledFor(kBandHeight, dpi), LR_DEFAULTCOLOR));
}

// The band control across the top-left of the parent, as wide as the screen.
HWND CreateCommandBand(HINSTANCE instance, HWND parent, int height) {
  HWND band = CreateWindowExW(0, REBARCLASSNAMEW, nullptr, kBandStyle, 0, 0, ScreenWidth, height,
                              parent, nullptr, instance, nullptr);
  SetWindowSubclass(band, EraseWithBandPicture, 0, 0);
  ShowWindow(band, SW_SHOW);
  UpdateWindow(band);
  return band;
}

// Creates the tool bar and makes it the band control's one band, over the gradient picture.
HWND InsertToolBarBand(HWND band) {
  HWND toolBar = CreateToolBar(band);

  REBARBANDINFOW info{};
  info.cbSize = kBandInfoSize;
  info.fMask = kBandFields;
  info.fStyle = RBBS_FIXEDBMP;  // the picture stays put when the band changes size
  info.hwndChild = toolBar;
  info.cxMinChild = 0;
  info.cyMinChild = BandHeight();
  info.hbmBack = BandPicture;
  info.wID = ID_COMMAND_BAND;
  SendMessageW(band, RB_INSERTBANDW, 0, reinterpret_cast<LPARAM>(&info));
  return toolBar;
}

// The five picture buttons, all enabled; start-up disables the ones that must wait.
HWND CreateToolBar(HWND parent) {
  HWND toolBar = CreateWindowExW(0, TOOLBARCLASSNAMEW, kToolBarText, kToolBarStyle, 0, 0,
                                 Scaled(kToolBarWidth), Scaled(kToolBarHeight), parent, nullptr,
                                 ModuleInstance, nullptr);
  SetWindowSubclass(toolBar, ToolBarFocusProc, 0, 0);
  SendMessageW(toolBar, TB_SETPADDING, 0,
               MAKELPARAM(Scaled(kButtonPadding), Scaled(kButtonPadding)));
  SendMessageW(toolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(toolBar, TB_SETBITMAPSIZE, 0, MAKELONG(PictureSize, PictureSize));
  SendMessageW(toolBar, TB_SETBUTTONSIZE, 0, MAKELONG(PictureSize, PictureSize));
  SendMessageW(toolBar, TB_SETINDENT, Scaled(kToolBarIndent), 0);

  // A NULL instance means nID carries a bitmap handle rather than a resource id.
  TBADDBITMAP pictures;
  pictures.hInst = nullptr;
  pictures.nID = reinterpret_cast<UINT_PTR>(ToolBarPicture);
  SendMessageW(toolBar, TB_ADDBITMAP, kButtonCount, reinterpret_cast<LPARAM>(&pictures));

  // The disabled looks are pictures of their own, pale and grey, so that a button that cannot be
  // used plainly looks so. The tool bar keeps the list until it is destroyed.
  if (DisabledToolBarPicture != nullptr) {
    HIMAGELIST disabled = ImageList_Create(PictureSize, PictureSize, ILC_COLOR32, kButtonCount, 0);
    ImageList_Add(disabled, DisabledToolBarPicture, nullptr);
    SendMessageW(toolBar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabled));
  }

  for (const TBBUTTON& button : kButtons) {
    SendMessageW(toolBar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
  }
  return toolBar;
}

void RebuildCommandBar(HWND window) {
  bool enabled[kButtonCount];
  for (int i = 0; i < kButtonCount; ++i) {
    enabled[i] = SendMessageW(ToolBar, TB_ISBUTTONENABLED, kButtons[i].idCommand, 0) != 0;
  }
  const HBITMAP oldPictures[] = {ToolBarPicture, DisabledToolBarPicture, BandPicture};
  HIMAGELIST oldDisabled =
      reinterpret_cast<HIMAGELIST>(SendMessageW(ToolBar, TB_GETDISABLEDIMAGELIST, 0, 0));
  const bool focused = ToolBarHasFocus();
  DestroyWindow(CommandBand);
  if (oldDisabled != nullptr) ImageList_Destroy(oldDisabled);
  for (HBITMAP picture : oldPictures) {
    if (picture != nullptr) DeleteObject(picture);
  }

  LoadBarPictures(WindowDpi);
  CommandBand = CreateCommandBand(ModuleInstance, window, BandHeight());
  ToolBar = InsertToolBarBand(CommandBand);
  // First in the z-order again, as when it was created before the form.
  SetWindowPos(CommandBand, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  for (int i = 0; i < kButtonCount; ++i) {
    SendMessageW(ToolBar, TB_ENABLEBUTTON, kButtons[i].idCommand, enabled[i] ? TRUE : FALSE);
  }
  if (focused) FocusToolBar();
}

// An empty status bar of one part, without a size grip: the main window has a fixed size.
HWND CreateStatusBar(HWND parent) {
  LastStatus = StatusMessage();
  HWND bar = CreateStatusWindowW(WS_CHILD | WS_VISIBLE, nullptr, parent, IDC_STATUS_BAR);
  SendMessageW(bar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(kStatusPartEdges));
  return bar;
}

// ---------------------------------------------------------------- keyboard on the tool bar ----

namespace {

int MarkedIndex() { return static_cast<int>(SendMessageW(ToolBar, TB_GETHOTITEM, 0, 0)); }

bool IndexEnabled(int index) {
  return index >= 0 && index < kButtonCount &&
         SendMessageW(ToolBar, TB_ISBUTTONENABLED, kButtons[index].idCommand, 0) != 0;
}

void Mark(int index) { SendMessageW(ToolBar, TB_SETHOTITEM, static_cast<WPARAM>(index), 0); }

}  // namespace

void FocusToolBar() {
  SetFocus(ToolBar);
  MarkEnd(false);
}

bool ToolBarHasFocus() { return ToolBar != nullptr && GetFocus() == ToolBar; }

int MarkedCommand() {
  const int index = MarkedIndex();
  return IndexEnabled(index) ? kButtons[index].idCommand : 0;
}

void MoveMark(int step) {
  int index = MarkedIndex();
  if (index < 0) {
    MarkEnd(step < 0);
    return;
  }
  for (int k = 0; k < kButtonCount; ++k) {
    index = (index + step + kButtonCount) % kButtonCount;
    if (IndexEnabled(index)) {
      Mark(index);
      return;
    }
  }
}

void MarkEnd(bool last) {
  for (int k = 0; k < kButtonCount; ++k) {
    const int index = last ? kButtonCount - 1 - k : k;
    if (IndexEnabled(index)) {
      Mark(index);
      return;
    }
  }
}

void ClearMark() { Mark(-1); }

// ---------------------------------------------------------------------------- status bar ----

namespace {

// The widest text, in pixels, the status bar's one part shows whole: its width less the bar's
// borders and the room the control keeps on either side of the text.
int StatusRoom(HDC dc) {
  RECT part = {};
  SendMessageW(StatusBar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
  int borders[3] = {};
  SendMessageW(StatusBar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
  SIZE space = {};
  GetTextExtentPoint32W(dc, L"  ", 2, &space);
  return (part.right - part.left) - 2 * borders[0] - 2 * space.cx;
}

int TextWidth(HDC dc, const std::wstring& text) {
  RECT box = {0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  return box.right - box.left;
}

// The text shortened with an ellipsis (in its middle for a path, else at its end) to fit room.
std::wstring Shortened(HDC dc, const std::wstring& text, int room, UINT how) {
  if (TextWidth(dc, text) <= room) return text;
  std::wstring shown = text + std::wstring(8, L'\0');  // room for the ellipsis DrawText puts in
  RECT box = {0, 0, room > 0 ? room : 0, 100};
  DrawTextW(dc, &shown[0], static_cast<int>(text.size()), &box,
            DT_SINGLELINE | DT_NOPREFIX | DT_MODIFYSTRING | how);
  shown.resize(wcslen(shown.c_str()));
  // A path's last part is kept whole even where it is wider than the room; never show more.
  const std::wstring ellipsis = L"...";
  while (TextWidth(dc, shown) > room && shown.size() > ellipsis.size()) {
    const bool ends = shown.size() >= ellipsis.size() &&
                      shown.compare(shown.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    shown.erase(shown.size() - (ends ? ellipsis.size() + 1 : 1));
    shown += ellipsis;
  }
  return shown;
}

// What the bar shows of a message in room pixels.
std::wstring FittedStatus(HDC dc, const StatusMessage& message, int room) {
  const std::wstring separator =
      (message.Advice.empty() || (message.Path.empty() && message.Rest.empty())) ? L"" : L"; ";
  const std::wstring tail = message.Rest + separator + message.Advice;
  const std::wstring whole = message.Path + tail;
  if (TextWidth(dc, whole) <= room) return whole;
  // The path shortened in its middle, as long as its last part, the file's name, stays whole.
  if (!message.Path.empty()) {
    const std::wstring path =
        Shortened(dc, message.Path, room - TextWidth(dc, tail), DT_PATH_ELLIPSIS);
    const size_t slash = message.Path.find_last_of(L"\\/");
    const std::wstring name =
        slash == std::wstring::npos ? message.Path : message.Path.substr(slash);
    const bool nameWhole = path.size() >= name.size() &&
                           path.compare(path.size() - name.size(), name.size(), name) == 0;
    if (nameWhole && TextWidth(dc, path + tail) <= room) return path + tail;
    if (message.Advice.empty()) {
      // What follows the path (a size, a note) is what the user looks for: it stays whole.
      return Shortened(
          dc, Shortened(dc, message.Path, room - TextWidth(dc, tail), DT_END_ELLIPSIS) + tail, room,
          DT_END_ELLIPSIS);
    }
  }
  if (!message.Advice.empty()) return Shortened(dc, message.Advice, room, DT_END_ELLIPSIS);
  return Shortened(dc, whole, room, DT_END_ELLIPSIS);
}

}  // namespace

HWND CreateStatusTip(HWND owner, HWND bar) {
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, ModuleInstance, nullptr);
  TTTOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = owner;
  tool.uId = reinterpret_cast<UINT_PTR>(bar);
  tool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // A long message wraps in the tip instead of running off the screen.
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, ScaledFor(400, WindowDpi));
  return tip;
}

void ShowStatus(const StatusMessage& message) {
  LastStatus = message;
  RefitStatus();
}

void RefitStatus() {
  if (StatusBar == nullptr) return;
  // Shortening a text with DrawText draws it as well: on a memory context of its own, with the
  // bar's font, so that nothing of it lands on the bar, where the bar would not paint it over.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ kept =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(StatusBar, WM_GETFONT, 0, 0)));
  const std::wstring shown = FittedStatus(dc, LastStatus, StatusRoom(dc));
  SelectObject(dc, kept);
  DeleteDC(dc);
  SendMessageW(StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(shown.c_str()));

  if (StatusTip != nullptr) {
    TTTOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(StatusBar);
    tool.uId = reinterpret_cast<UINT_PTR>(StatusBar);
    tool.lpszText = const_cast<wchar_t*>(LastStatus.Full.c_str());
    SendMessageW(StatusTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}
