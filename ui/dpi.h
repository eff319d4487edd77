// The display's dots per inch, and pixel sizes and fonts for it. Every size in the window program
// is given for 96 dpi, where it is used as it stands, and scaled for the DPI of the monitor the
// window is on.
#pragma once

#include <windows.h>

constexpr UINT kBaseDpi = 96;

// The DPI windows get before they are shown: the system's (the primary monitor's).
UINT SystemDpi();
// The DPI a window is laid out for: its monitor's under per-monitor awareness, else the system's.
UINT DpiOfWindow(HWND window);

// A length in pixels at 96 dpi, for another DPI (rounded to the nearest pixel).
inline int ScaledFor(int pixels, UINT dpi) {
  return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kBaseDpi));
}

// A stock font (ANSI_VAR_FONT, ANSI_FIXED_FONT) for a DPI: the stock object itself at 96 dpi, else
// a font of the same face at the scaled height, made once and kept.
HFONT StockFontFor(int stockObject, UINT dpi);
// The status bar's font for a DPI other than the system's (the system's status font, scaled), made
// once and kept.
HFONT StatusFontFor(UINT dpi);

// The size of the tool bar's square pictures for a DPI: the strip nearest to 32 pixels scaled
// (that very size at each display scale from 100 % to 200 %).
int ToolBarPictureSizeFor(UINT dpi);
