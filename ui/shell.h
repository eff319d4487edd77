// Declarations shared by the pieces of the window program: process-wide values,
// the main window, the command bar, the form and its commands, the About box.
#pragma once

#include <windows.h>

#include <string>

#include "../res/resource.h"

// Written once at start-up (or during WM_CREATE) and kept for the whole process.
extern HINSTANCE ModuleInstance;
extern HICON AppIcon;       // the icon at the system's large icon size
extern HICON SmallAppIcon;  // its 16-pixel image, for the title bar
extern HCURSOR ArrowCursor;
extern int ScreenWidth;
extern int ScreenHeight;
extern HWND MainWindow;
extern HWND CommandBand;
extern HWND ToolBar;
extern HWND StatusBar;
// The tool tip that shows the status bar's whole text, and the target line's whole folder.
extern HWND StatusTip;

// The DPI the window is laid out for, and the pictures drawn for it; all change together when the
// window moves to a monitor of another DPI.
extern UINT WindowDpi;
extern HBITMAP ToolBarPicture;
extern HBITMAP DisabledToolBarPicture;
extern HBITMAP BandPicture;

// A pixel length at 96 dpi, for the window's DPI.
int Scaled(int pixels);

// Start-up and message loop (main_window.cpp).
void StartUp();
// The two halves of start-up, also used by the window tests.
void LoadProgramValues();
HWND CreateMainWindow();
int RunMainWindow();
int RunMessageLoop();
// The loop's own keys, seen before any control; true when the key was used up.
bool RouteKey(const MSG& message);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Command bar and status bar (command_bar.cpp).
// The pictures for a DPI: the tool bar strips of the nearest size, the band's gradient stretched
// to the screen's width and the band's height.
void LoadBarPictures(UINT dpi);
int BandHeight();  // for the window's DPI
HWND CreateCommandBand(HINSTANCE instance, HWND parent, int height);
HWND InsertToolBarBand(HWND band);
HWND CreateToolBar(HWND parent);
HWND CreateStatusBar(HWND parent);
HWND CreateStatusTip(HWND owner, HWND bar);
// Makes the band and tool bar again for WindowDpi, with the same buttons enabled.
void RebuildCommandBar(HWND window);

// The tool bar from the keyboard: F10 or Alt gives it the focus with a button marked, the arrow
// keys move the mark, Enter or Space runs the marked button, Escape goes back to the form.
void FocusToolBar();
bool ToolBarHasFocus();
// The command of the marked button, or 0.
int MarkedCommand();
// Moves the mark to the next (+1) or previous (-1) enabled button, or to the first or last.
void MoveMark(int step);
void MarkEnd(bool last);
void ClearMark();

// One status bar message: what happened (a path, which may be shortened in its middle, and the
// rest) and advice that matters more. When the bar is too narrow for all of it, the path gives
// way first, then what happened; what is left is ended with an ellipsis if it still does not fit.
// Full is the whole message, which the status bar's tool tip shows.
struct StatusMessage {
  std::wstring Path;
  std::wstring Rest;
  std::wstring Advice;
  std::wstring Full;
};
void ShowStatus(const StatusMessage& message);
// Fits the last message again (after a change of size, font or DPI).
void RefitStatus();

// Form and commands (form.cpp). MainWindowProc calls these.
void BuildForm(HWND window);
// Places and sizes the form's controls, with their fonts, for WindowDpi.
void LayoutForm();
// WM_COMMAND: runs the command and returns what MainWindowProc returns.
LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
// WM_DROPFILES: returns what MainWindowProc returns (0).
LRESULT OnDropFiles(HWND window, WPARAM wParam);
// The first control of the tab order, where the focus goes at start-up.
HWND FirstFormControl();

// A run (an assembly or a bundle) goes on on a thread of its own while the window answers.
// The run tells the window it is over with WM_JOB_OVER; the window's timer kProgressTimer
// shows its progress meanwhile.
constexpr UINT WM_JOB_OVER = WM_APP + 1;
constexpr UINT_PTR kProgressTimer = 1;
bool JobRunning();
// Asks the run to stop; it ends soon after, every file left as it was.
void StopJob();
// Asks the run to stop and the window to close once it has; false when no run goes on.
bool CloseWhenJobStops();
void OnJobOver();
void OnJobTimer();
// The window is being destroyed: stops the run and waits for its end.
void EndJob();

// About box (about_box.cpp).
void ShowAboutBox(HWND owner);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
