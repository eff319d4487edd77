// The About box: the gradient banner with the product title, the icon and how to use the program.
#include "dpi.h"
#include "shell.h"
#include "version.h"

#include <commctrl.h>

#include <algorithm>

namespace {

constexpr wchar_t kTitle[] = L"Quillbyte";

constexpr wchar_t kAboutText[] = L"Quillbyte " QUILLBYTE_VERSION_SHORT
                                 " - embeds any file in a linkable object module.\r\n"
                                 L"\r\n"
                                 L"Assemble any file into a Microsoft Format COFF object module\r\n"
                                 L"ready to be linked into any MASM application.\r\n"
                                 L"\r\n"
                                 L"OUTPUT\r\n"
                                 L"    1. Object Module\r\n"
                                 L"    2. Matching Include File\r\n"
                                 L"\r\n"
                                 L"OPERATION\r\n"
                                 L"    1. Select the file to place in a COFF object module.\r\n"
                                 L"    2. Select the target folder to write the results to.\r\n"
                                 L"    3. Press the assemble button.\r\n"
                                 L"\r\n"
                                 L"WARNING\r\n"
                                 L"    Operation will overwrite files of the same name.\r\n"
                                 L"\r\n"
                                 L"RESULTS\r\n"
                                 L"    Results are displayed in the lower part of the window\r\n"
                                 L"    when the files are written to disk.\r\n";

// At 96 dpi, scaled for the box's DPI like everything in it.
constexpr int kBannerWidth = 600;
constexpr int kBannerHeight = 48;
constexpr int kTitleHeight = 20;
constexpr int kTitleWidth = 10;

// The template's "img" text control becomes a picture; it stays a child of the box.
constexpr LONG kBannerStyle = WS_CHILD | WS_VISIBLE | SS_BITMAP;

// The title's black shadow sits 2 pixels right of and below the white face.
constexpr RECT kShadowRect = {12, 12, 402, 42};
constexpr RECT kFaceRect = {10, 10, 400, 40};

constexpr UINT_PTR kBannerSubclassId = 1;

// The banner picture of the open box, released when the box goes.
HBITMAP BannerPicture;

// A window's device context for the length of a scope, for measuring outside a paint.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDC() { ReleaseDC(window_, dc_); }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  operator HDC() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A GDI object selected into a context for the length of a scope, then deleted.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font) : dc_(dc), font_(font), previous_(SelectObject(dc, font)) {}
  ~SelectedFont() {
    SelectObject(dc_, previous_);
    DeleteObject(font_);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ previous_;
};

RECT ScaledRect(const RECT& rect, UINT dpi) {
  return {ScaledFor(rect.left, dpi), ScaledFor(rect.top, dpi), ScaledFor(rect.right, dpi),
          ScaledFor(rect.bottom, dpi)};
}

// "Quillbyte" in white over a black shadow, in the banner's top-left corner. The banner lies at
// the box's client origin.
void DrawTitle(HDC dc, UINT dpi) {
  SetBkMode(dc, TRANSPARENT);
  SelectedFont font(
      dc, CreateFontW(ScaledFor(kTitleHeight, dpi), ScaledFor(kTitleWidth, dpi), 0, 0, FW_EXTRABOLD,
                      FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Arial"));
  RECT shadow = ScaledRect(kShadowRect, dpi);
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextW(dc, kTitle, -1, &shadow, DT_SINGLELINE | DT_VCENTER);
  RECT face = ScaledRect(kFaceRect, dpi);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextW(dc, kTitle, -1, &face, DT_SINGLELINE | DT_VCENTER);
}

// The banner paints its picture over whatever the box drew there, so it puts the title back on
// top after each of its own paints.
LRESULT CALLBACK BannerProc(HWND banner, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR) {
  switch (message) {
    case WM_PAINT: {
      // The picture and the title go into the one context of this paint: the control draws into
      // a context it is handed instead of opening its own.
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(banner, &paint);
      DefSubclassProc(banner, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
      DrawTitle(dc, DpiOfWindow(banner));
      EndPaint(banner, &paint);
      return 0;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(banner, BannerProc, kBannerSubclassId);
      break;
  }
  return DefSubclassProc(banner, message, wParam, lParam);
}

// The picture goes with the box, or when a new one takes its place. The control may hold a copy of
// its own, which it hands back when the picture is taken out of it.
void DropBannerPicture(HWND banner) {
  HGDIOBJ shown = reinterpret_cast<HGDIOBJ>(SendMessageW(banner, STM_SETIMAGE, IMAGE_BITMAP, 0));
  if (shown != nullptr) DeleteObject(shown);
  if (BannerPicture != nullptr && BannerPicture != shown) DeleteObject(BannerPicture);
  BannerPicture = nullptr;
}

// The gradient scaled to the banner's size for the DPI: across the whole box at any DPI.
void ShowBannerPicture(HWND banner, UINT dpi) {
  DropBannerPicture(banner);
  // The gradient has no colour table, so the two flags leave its colours as they are.
  BannerPicture = static_cast<HBITMAP>(LoadImageW(
      ModuleInstance, MAKEINTRESOURCEW(IDB_GRADIENT), IMAGE_BITMAP, ScaledFor(kBannerWidth, dpi),
      ScaledFor(kBannerHeight, dpi), LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT));
  SendMessageW(banner, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(BannerPicture));
}

// The dialog manager's base units for a font: the average width of the letters and the height.
SIZE BaseUnits(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ kept = SelectObject(dc, font);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE letters = {};
  GetTextExtentPoint32W(dc, kLetters, 52, &letters);
  SelectObject(dc, kept);
  ReleaseDC(nullptr, dc);
  return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

// The dialog manager sizes the box from the glyphs of its font, which do not grow in step with the
// DPI (a raster face at 96 dpi, an outline one above). Above or below 96 dpi the box and its
// controls are set to their sizes at 96 dpi, scaled: the same box, only sharper.
void LayOutForDpi(HWND dialog, UINT dpi) {
  if (dpi == kBaseDpi) return;
  HFONT shown = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  LOGFONTW shape = {};
  if (shown == nullptr || GetObjectW(shown, sizeof shape, &shape) == 0) return;
  shape.lfHeight = MulDiv(shape.lfHeight, static_cast<int>(kBaseDpi), static_cast<int>(dpi));
  HFONT at96 = CreateFontIndirectW(&shape);
  if (at96 == nullptr) return;
  const SIZE base96 = BaseUnits(at96);
  DeleteObject(at96);
  const SIZE now = BaseUnits(shown);
  if (now.cx <= 0 || now.cy <= 0) return;
  const auto x = [&](int pixels) { return ScaledFor(MulDiv(pixels, base96.cx, now.cx), dpi); };
  const auto y = [&](int pixels) { return ScaledFor(MulDiv(pixels, base96.cy, now.cy), dpi); };
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    RECT place;
    GetWindowRect(child, &place);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&place), 2);
    // The banner and the icon take the size of their pictures.
    const int id = GetDlgCtrlID(child);
    const UINT keepSize = (id == IDC_ABOUT_BANNER || id == IDC_ABOUT_ICON) ? SWP_NOSIZE : 0;
    SetWindowPos(child, nullptr, x(place.left), y(place.top), x(place.right - place.left),
                 y(place.bottom - place.top), SWP_NOZORDER | SWP_NOACTIVATE | keepSize);
  }
  RECT client, outer;
  GetClientRect(dialog, &client);
  GetWindowRect(dialog, &outer);
  const int width = x(client.right) + (outer.right - outer.left) - client.right;
  const int height = y(client.bottom) + (outer.bottom - outer.top) - client.bottom;
  // Centred where the dialog manager centred it.
  SetWindowPos(dialog, nullptr, (outer.left + outer.right - width) / 2,
               (outer.top + outer.bottom - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// A control's place in the box's client area.
RECT PlaceIn(HWND dialog, HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// Whatever the fonts of the DPI make of the template, the description shows whole: its control
// grows to hold the longest line and every line, measured in its own font, the OK button moves
// with its bottom-right corner, and the box grows to hold both and to be as wide as its banner,
// which spans it at every DPI.
void FitToContent(HWND dialog) {
  HWND text = GetDlgItem(dialog, IDC_ABOUT_TEXT);
  HWND ok = GetDlgItem(dialog, IDOK);
  const RECT textPlace = PlaceIn(dialog, text);
  const RECT okPlace = PlaceIn(dialog, ok);
  const RECT bannerPlace = PlaceIn(dialog, GetDlgItem(dialog, IDC_ABOUT_BANNER));
  RECT client;
  GetClientRect(dialog, &client);

  WindowDC dc(text);
  HGDIOBJ kept = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
  RECT widest = {0, 0, 0, 0};
  DrawTextW(dc, kAboutText, -1, &widest, DT_CALCRECT | DT_EXPANDTABS);
  const int width = std::max<int>(textPlace.right - textPlace.left, widest.right);
  RECT lines = {0, 0, width, 0};
  DrawTextW(dc, kAboutText, -1, &lines, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  SelectObject(dc, kept);
  const int height = std::max<int>(textPlace.bottom - textPlace.top, lines.bottom);
  const int wider = width - (textPlace.right - textPlace.left);
  const int taller = height - (textPlace.bottom - textPlace.top);
  SetWindowPos(text, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(ok, nullptr, okPlace.left + wider, okPlace.top + taller, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  const int clientWidth = std::max<int>(client.right + wider, bannerPlace.right);
  const int clientHeight = client.bottom + taller;
  if (clientWidth == client.right && clientHeight == client.bottom) return;
  RECT outer;
  GetWindowRect(dialog, &outer);
  const int outerWidth = clientWidth + (outer.right - outer.left) - client.right;
  const int outerHeight = clientHeight + (outer.bottom - outer.top) - client.bottom;
  // Centred where it was.
  SetWindowPos(dialog, nullptr, (outer.left + outer.right - outerWidth) / 2,
               (outer.top + outer.bottom - outerHeight) / 2, outerWidth, outerHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// WM_INITDIALOG: the description, and the banner turned into the gradient picture.
void OnInitDialog(HWND dialog) {
  HWND banner = GetDlgItem(dialog, IDC_ABOUT_BANNER);
  HWND text = GetDlgItem(dialog, IDC_ABOUT_TEXT);
  SetWindowTextW(text, kAboutText);
  SetWindowLongW(banner, GWL_STYLE, kBannerStyle);
  ShowBannerPicture(banner, DpiOfWindow(dialog));
  SetWindowSubclass(banner, BannerProc, kBannerSubclassId, 0);
  LayOutForDpi(dialog, DpiOfWindow(dialog));
  FitToContent(dialog);
  // Painted anew with the picture and size it has now.
  InvalidateRect(banner, nullptr, TRUE);
}

}  // namespace

// CMD_ABOUT: the box is modal over the owner and always ends with 0.
void ShowAboutBox(HWND owner) {
  DialogBoxParamW(ModuleInstance, MAKEINTRESOURCEW(IDD_ABOUT), owner, AboutDialogProc, 0);
}

// Only OK closes the box: Escape arrives as IDCANCEL and is ignored. Every message also gets the
// dialog manager's default handling, so the result is always FALSE.
// On a monitor of another DPI the dialog manager scales the box and its text; the banner is drawn
// again for the new DPI.
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog);
      break;
    case WM_DPICHANGED:
      ShowBannerPicture(GetDlgItem(dialog, IDC_ABOUT_BANNER), LOWORD(wParam));
      break;
    case WM_COMMAND:
      if (wParam == IDOK) EndDialog(dialog, 0);
      break;
    case WM_DESTROY:
      DropBannerPicture(GetDlgItem(dialog, IDC_ABOUT_BANNER));
      break;
  }
  return FALSE;
}
