// The About box: the gradient banner with the product title, the icon and how to use the program.
#include "shell.h"
#include "version.h"

#include <commctrl.h>

namespace {

constexpr char kTitle[] = "Quillbyte";

constexpr char kAboutText[] =
    "Quillbyte " QUILLBYTE_VERSION_SHORT " - embeds any file in a linkable object module.\r\n"
    "\r\n"
    "Assemble any file into a Microsoft Format COFF object module\r\n"
    "ready to be linked into any MASM application.\r\n"
    "\r\n"
    "OUTPUT\r\n"
    "    1. Object Module\r\n"
    "    2. Matching Include File\r\n"
    "\r\n"
    "OPERATION\r\n"
    "    1. Select the file to place in a COFF object module.\r\n"
    "    2. Select the target folder to write the results to.\r\n"
    "    3. Press the assemble button.\r\n"
    "\r\n"
    "WARNING\r\n"
    "    Operation will overwrite files of the same name.\r\n"
    "\r\n"
    "RESULTS\r\n"
    "    Results are displayed in the lower part of the window\r\n"
    "    when the files are written to disk.\r\n";

constexpr int kBannerWidth = 600;
constexpr int kBannerHeight = 48;

// The template's "img" text control becomes a picture; it stays a child of the box.
constexpr LONG kBannerStyle = WS_CHILD | WS_VISIBLE | SS_BITMAP;

// The title's black shadow sits 2 pixels right of and below the white face.
constexpr RECT kShadowRect = {12, 12, 402, 42};
constexpr RECT kFaceRect = {10, 10, 400, 40};

constexpr UINT_PTR kBannerSubclassId = 1;

// The banner picture of the open box, released when the box goes.
HBITMAP BannerPicture;

// A window's device context for the length of a scope.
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
  SelectedFont(HDC dc, HFONT font)
      : dc_(dc), font_(font), previous_(SelectObject(dc, font)) {}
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

// "Quillbyte" in white over a black shadow, in the banner's top-left corner. The banner lies at
// the box's client origin, so the same coordinates serve the box's and the banner's contexts.
void DrawTitle(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  SelectedFont font(dc, CreateFontA(20, 10, 0, 0, FW_EXTRABOLD, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, "Arial"));
  RECT shadow = kShadowRect;
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextA(dc, kTitle, -1, &shadow, DT_SINGLELINE | DT_VCENTER);
  RECT face = kFaceRect;
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextA(dc, kTitle, -1, &face, DT_SINGLELINE | DT_VCENTER);
}

// The banner paints its picture over whatever the box drew there, so it puts the title back on
// top after each of its own paints.
LRESULT CALLBACK BannerProc(HWND banner, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR) {
  switch (message) {
    case WM_PAINT: {
      LRESULT result = DefSubclassProc(banner, message, wParam, lParam);
      WindowDC dc(banner);
      DrawTitle(dc);
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(banner, BannerProc, kBannerSubclassId);
      break;
  }
  return DefSubclassProc(banner, message, wParam, lParam);
}

// WM_INITDIALOG: the description, and the banner turned into the gradient picture.
void OnInitDialog(HWND dialog) {
  HWND banner = GetDlgItem(dialog, IDC_ABOUT_BANNER);
  HWND text = GetDlgItem(dialog, IDC_ABOUT_TEXT);
  SetWindowTextA(text, kAboutText);
  SetWindowLongA(banner, GWL_STYLE, kBannerStyle);
  // The gradient has no colour table, so the two flags leave its colours as they are.
  BannerPicture = static_cast<HBITMAP>(LoadImageA(ModuleInstance, MAKEINTRESOURCEA(IDB_GRADIENT),
                                                  IMAGE_BITMAP, kBannerWidth, kBannerHeight,
                                                  LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT));
  SendMessageA(banner, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(BannerPicture));
  SetWindowSubclass(banner, BannerProc, kBannerSubclassId, 0);
  PostMessageA(dialog, WM_PAINT, 0, 0);
}

// WM_DESTROY: the picture goes with the box. The control may hold a copy of its own, which it
// hands back when the picture is taken out of it.
void OnDestroy(HWND dialog) {
  HWND banner = GetDlgItem(dialog, IDC_ABOUT_BANNER);
  HGDIOBJ shown = reinterpret_cast<HGDIOBJ>(SendMessageA(banner, STM_SETIMAGE, IMAGE_BITMAP, 0));
  if (shown != nullptr) DeleteObject(shown);
  if (BannerPicture != nullptr && BannerPicture != shown) DeleteObject(BannerPicture);
  BannerPicture = nullptr;
}

}  // namespace

// CMD_ABOUT: the box is modal over the owner and always ends with 0.
void ShowAboutBox(HWND owner) {
  DialogBoxParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_ABOUT), owner, AboutDialogProc, 0);
}

// Only OK closes the box: Escape arrives as IDCANCEL and is ignored. Every message also gets the
// dialog manager's default handling, so the result is always FALSE.
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog);
      break;
    case WM_PAINT: {
      WindowDC dc(dialog);
      DrawTitle(dc);
      break;
    }
    case WM_COMMAND:
      if (wParam == IDOK) EndDialog(dialog, 0);
      break;
    case WM_DESTROY:
      OnDestroy(dialog);
      break;
  }
  return FALSE;
}
