// DPI queries with their fallbacks, and the fonts kept per DPI.
#include "dpi.h"

#include <cstdlib>
#include <map>
#include <utility>

namespace {

// The per-monitor calls exist only on newer systems; elsewhere the system DPI holds for every
// window, which is what the manifest's fallback asks for there.
template <typename Call>
Call UserCall(const char* name) {
  static const HMODULE user = GetModuleHandleW(L"user32.dll");
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(user, name)));
}

UINT ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

}  // namespace

UINT SystemDpi() {
  static const auto forSystem = UserCall<UINT(WINAPI*)()>("GetDpiForSystem");
  const UINT dpi = forSystem != nullptr ? forSystem() : ScreenDpi();
  return dpi != 0 ? dpi : kBaseDpi;
}

UINT DpiOfWindow(HWND window) {
  static const auto forWindow = UserCall<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  const UINT dpi = (forWindow != nullptr && window != nullptr) ? forWindow(window) : 0;
  return dpi != 0 ? dpi : SystemDpi();
}

HFONT StockFontFor(int stockObject, UINT dpi) {
  HFONT stock = static_cast<HFONT>(GetStockObject(stockObject));
  if (dpi == kBaseDpi) return stock;
  static std::map<std::pair<int, UINT>, HFONT> made;
  HFONT& font = made[{stockObject, dpi}];
  if (font == nullptr) {
    LOGFONTW shape = {};
    GetObjectW(stock, sizeof shape, &shape);
    // The stock fonts give their cell height, which scales with the DPI like everything else.
    shape.lfHeight = ScaledFor(shape.lfHeight, dpi);
    shape.lfWidth = ScaledFor(shape.lfWidth, dpi);
    // A raster face has no size in between its own: ask for an outline font of the same pitch.
    shape.lfOutPrecision = OUT_TT_PRECIS;
    shape.lfQuality = CLEARTYPE_QUALITY;
    font = CreateFontIndirectW(&shape);
    if (font == nullptr) font = stock;
  }
  return font;
}

HFONT StatusFontFor(UINT dpi) {
  static std::map<UINT, HFONT> made;
  HFONT& font = made[dpi];
  if (font == nullptr) {
    static const auto forDpi =
        UserCall<BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT)>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    bool known =
        forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != 0;
    if (!known) {
      // The system's metrics are for the system DPI: scale them from there.
      known = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != 0;
      if (known) {
        metrics.lfStatusFont.lfHeight = MulDiv(metrics.lfStatusFont.lfHeight, static_cast<int>(dpi),
                                               static_cast<int>(SystemDpi()));
      }
    }
    font = known ? CreateFontIndirectW(&metrics.lfStatusFont) : nullptr;
    if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
  return font;
}

int ToolBarPictureSizeFor(UINT dpi) {
  // A strip for each of the display scales the system offers (100 % to 200 % in steps of 25),
  // and a small one below.
  constexpr int kSizes[] = {24, 32, 40, 48, 56, 64};
  const int wanted = ScaledFor(32, dpi);
  int best = kSizes[0];
  for (int size : kSizes) {
    // Ties go to the larger picture: a little room around it rather than a cramped one.
    if (std::abs(size - wanted) <= std::abs(best - wanted)) best = size;
  }
  return best;
}
