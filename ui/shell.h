// Declarations shared by the pieces of the window program: process-wide values,
// the main window, the command bar, the form and its commands, the About box.
#pragma once

#include <windows.h>

#include "../res/resource.h"

// Written once at start-up (or during WM_CREATE) and kept for the whole process.
extern HINSTANCE ModuleInstance;
extern HICON AppIcon;       // the icon at the system's large icon size
extern HICON SmallAppIcon;  // its 16-pixel image, for the title bar
extern HCURSOR ArrowCursor;
extern int ScreenWidth;
extern int ScreenHeight;
extern HBITMAP ToolBarPicture;
extern HBITMAP DisabledToolBarPicture;
extern HBITMAP BandPicture;
extern HWND MainWindow;
extern HWND CommandBand;
extern HWND ToolBar;
extern HWND StatusBar;

// Start-up and message loop (main_window.cpp).
void StartUp();
// The two halves of start-up, also used by the window tests.
void LoadProgramValues();
HWND CreateMainWindow();
int RunMainWindow();
int RunMessageLoop();
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Command bar and status bar (command_bar.cpp).
HWND CreateCommandBand(HINSTANCE instance, HWND parent, int height);
HWND InsertToolBarBand(HWND band);
HWND CreateToolBar(HWND parent);
HWND CreateStatusBar(HWND parent);

// Form and commands (form.cpp). MainWindowProc calls these.
void BuildForm(HWND window);
// WM_COMMAND: runs the command and returns what MainWindowProc returns.
LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
// WM_DROPFILES: returns what MainWindowProc returns (0).
LRESULT OnDropFiles(HWND window, WPARAM wParam);
// The first control of the tab order, where the focus goes at start-up.
HWND FirstFormControl();

// About box (about_box.cpp).
void ShowAboutBox(HWND owner);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
