// Start-up, the main window and its message loop: the frame the rest of the window program plugs
// into.
#include "shell.h"

#include "dpi.h"
#include "form.h"

#include <commctrl.h>
#include <objbase.h>

HINSTANCE ModuleInstance;
HICON AppIcon;
HICON SmallAppIcon;
HCURSOR ArrowCursor;
int ScreenWidth;
int ScreenHeight;
UINT WindowDpi = kBaseDpi;
HBITMAP ToolBarPicture;
HBITMAP DisabledToolBarPicture;
HBITMAP BandPicture;
HWND MainWindow;
HWND CommandBand;
HWND ToolBar;
HWND StatusBar;
HWND StatusTip;

namespace {

constexpr wchar_t kClassName[] = L"kobi_Class";
constexpr wchar_t kCaption[] = L"Assemble File As Object Module";

// Outer size at 96 dpi, frame and title bar included: the layout of the form assumes exactly this,
// scaled for the window's DPI.
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 330;

// The common controls the window makes itself: the band (cool) and the tool bar, status bar
// and tool tips (bar).
constexpr DWORD kControlClasses = ICC_COOL_CLASSES | ICC_BAR_CLASSES;

// No sizing border and no minimise/maximise box: the form is laid out at fixed pixels.
constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_SYSMENU;

// Centre a span on the screen. The difference may be negative on a small screen; the shift
// keeps its sign so the window still sits centred, past both edges.
int CentredPosition(int screenSpan, int windowSpan) { return (screenSpan - windowSpan) >> 1; }

// WM_CREATE: the command bar and status bar first, then the form below them.
void OnCreate(HWND window) {
  CommandBand = CreateCommandBand(ModuleInstance, window, BandHeight());
  ToolBar = InsertToolBarBand(CommandBand);
  StatusBar = CreateStatusBar(window);
  StatusTip = CreateStatusTip(window, StatusBar);
  BuildForm(window);
}

// The control that had the focus when the window was last deactivated.
HWND KeptFocus;
// The control that had the focus before the tool bar took it from the keyboard.
HWND FocusBeforeBar;
// Alt is down and no other key has been pressed since.
bool AltAlone;

bool IsFormControl(HWND control) {
  return control != nullptr && IsWindow(control) && IsChild(MainWindow, control) &&
         control != ToolBar && !IsChild(CommandBand, control);
}

// Moves the focus to the next (or, backwards, the previous) control of the tab order, as a dialog
// box does; a name field's text is then selected whole, ready to be typed over.
void MoveFocus(HWND window, bool backwards) {
  HWND from = GetFocus();
  HWND next = IsFormControl(from) ? GetNextDlgTabItem(window, from, backwards ? TRUE : FALSE)
                                  : FirstFormControl();
  if (next == nullptr) return;
  SetFocus(next);
  wchar_t className[16] = {};
  GetClassNameW(next, className, 16);
  if (lstrcmpiW(className, L"Edit") == 0) SendMessageW(next, EM_SETSEL, 0, -1);
}

// Runs a tool bar command from the keyboard, only while its button is enabled.
void RunIfEnabled(int command) {
  if (SendMessageW(ToolBar, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0) != 0) {
    SendMessageW(MainWindow, WM_COMMAND, static_cast<WPARAM>(command), 0);
  }
}

void EnterToolBar() {
  HWND focus = GetFocus();
  FocusBeforeBar = IsFormControl(focus) ? focus : nullptr;
  FocusToolBar();
}

void LeaveToolBar() {
  ClearMark();
  SetFocus(IsFormControl(FocusBeforeBar) ? FocusBeforeBar : FirstFormControl());
}

bool ListDropped() {
  return SendMessageW(AlignmentList, CB_GETDROPPEDSTATE, 0, 0) != 0 ||
         SendMessageW(TargetKindList, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

// The keys of the tool bar while it has the focus; true when the key was used up.
bool ToolBarKey(WPARAM key) {
  switch (key) {
    case VK_LEFT:
    case VK_UP:
      MoveMark(-1);
      return true;
    case VK_RIGHT:
    case VK_DOWN:
      MoveMark(1);
      return true;
    case VK_HOME:
    case VK_END:
      MarkEnd(key == VK_END);
      return true;
    case VK_RETURN:
    case VK_SPACE: {
      // Back to the form first, so the command's dialogs return the focus there.
      const int command = MarkedCommand();
      LeaveToolBar();
      if (command != 0) RunIfEnabled(command);
      return true;
    }
    case VK_ESCAPE:
    case VK_TAB:
      LeaveToolBar();
      return true;
  }
  return false;
}

// WM_ACTIVATE: the focus leaves with the window and comes back to the same control, or to the
// first one, so typing always goes somewhere. The tool bar gives up its keyboard mark.
bool OnActivate(HWND window, WPARAM wParam) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus == ToolBar) {
      ClearMark();
      KeptFocus = FocusBeforeBar;
    } else if (focus != nullptr && IsChild(window, focus)) {
      KeptFocus = focus;
    }
    return false;
  }
  if (HIWORD(wParam) != 0) return false;  // minimised
  // While a run goes on the form is locked: the window itself takes the keys (Escape stops it).
  if (JobRunning()) {
    SetFocus(window);
    return true;
  }
  HWND target = IsFormControl(KeptFocus) ? KeptFocus : FirstFormControl();
  if (target == nullptr) return false;
  SetFocus(target);
  return true;
}

// WM_SIZE: moving the status bar to an empty rectangle makes it re-dock itself along the
// bottom of the client area at its own height; its text is then fitted to its new width.
void OnSize() {
  MoveWindow(StatusBar, 0, 0, 0, 0, TRUE);
  RefitStatus();
}

// The window's DPI changed (it moved to another monitor, or it came up on one whose DPI is not the
// system's): everything is laid out again for the new DPI, in the rectangle given or, without
// one, at the scaled size around the same centre.
void ApplyDpi(HWND window, UINT dpi, const RECT* suggested) {
  WindowDpi = dpi;
  RebuildCommandBar(window);
  LayoutForm();
  // The status bar's own font is the system's, for the system DPI.
  SendMessageW(StatusBar, WM_SETFONT,
               reinterpret_cast<WPARAM>(dpi == SystemDpi() ? nullptr : StatusFontFor(dpi)), TRUE);
  SendMessageW(StatusTip, TTM_SETMAXTIPWIDTH, 0, Scaled(400));
  // The size is always the one for the DPI, so moving back and forth between monitors never
  // lets it drift by rounding; the place is the platform's where it suggests one.
  const int width = Scaled(kWindowWidth);
  const int height = Scaled(kWindowHeight);
  RECT place;
  if (suggested != nullptr) {
    place = *suggested;
  } else {
    GetWindowRect(window, &place);
    place.left = (place.left + place.right - width) / 2;
    place.top = (place.top + place.bottom - height) / 2;
  }
  SetWindowPos(window, nullptr, place.left, place.top, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  OnSize();
  InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

// Gathers the values every part of the window needs, once, before the window exists.
void LoadProgramValues() {
  // The folder browser is a shell object and wants a single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ModuleInstance = GetModuleHandleW(nullptr);
  // The icon carries an image drawn for each size: the system's large size for the task bar and
  // Alt+Tab, the small one for the title bar.
  AppIcon = LoadIconW(ModuleInstance, MAKEINTRESOURCEW(IDI_APP));
  SmallAppIcon = static_cast<HICON>(
      LoadImageW(ModuleInstance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 16, 16, LR_SHARED));
  ArrowCursor = LoadCursorW(nullptr, IDC_ARROW);
  ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  WindowDpi = SystemDpi();
  LoadBarPictures(WindowDpi);
}

// Runs the window and ends the process with the loop's result.
void StartUp() {
  LoadProgramValues();
  ExitProcess(static_cast<UINT>(RunMainWindow()));
}

// Registers the class, then creates and shows the main window with its start-up button states.
HWND CreateMainWindow() {
  INITCOMMONCONTROLSEX controls;
  controls.dwSize = sizeof controls;
  controls.dwICC = kControlClasses;
  InitCommonControlsEx(&controls);

  WNDCLASSEXW windowClass;
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_BYTEALIGNWINDOW | CS_BYTEALIGNCLIENT;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = ModuleInstance;
  windowClass.hIcon = AppIcon;
  windowClass.hCursor = ArrowCursor;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kClassName;
  windowClass.hIconSm = SmallAppIcon;
  RegisterClassExW(&windowClass);

  const int width = Scaled(kWindowWidth);
  const int height = Scaled(kWindowHeight);
  MainWindow =
      CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, kCaption, kMainWindowStyle,
                      CentredPosition(ScreenWidth, width), CentredPosition(ScreenHeight, height),
                      width, height, nullptr, nullptr, ModuleInstance, nullptr);
  // Made for the system's DPI; a window that came up on a monitor of another DPI is laid out
  // again for that one.
  const UINT dpi = DpiOfWindow(MainWindow);
  if (dpi != WindowDpi) ApplyDpi(MainWindow, dpi, nullptr);

  // Nothing to put in a folder or assemble yet: those follow the user's first choices.
  SendMessageW(ToolBar, TB_ENABLEBUTTON, CMD_TARGET_FOLDER, FALSE);
  SendMessageW(ToolBar, TB_ENABLEBUTTON, CMD_ASSEMBLE, FALSE);

  KeptFocus = nullptr;
  FocusBeforeBar = nullptr;
  AltAlone = false;
  ShowWindow(MainWindow, SW_SHOWNORMAL);
  UpdateWindow(MainWindow);
  // Typing goes to the form from the start, even where the window did not become active.
  if (GetFocus() == nullptr || GetFocus() == MainWindow) SetFocus(FirstFormControl());
  return MainWindow;
}

// Creates the main window and runs it until it is closed.
int RunMainWindow() {
  CreateMainWindow();
  return RunMessageLoop();
}

// The main window's keys, seen before any control: Tab and Shift+Tab move through the form,
// Ctrl+O opens a source, Ctrl+T chooses the target folder, Enter assembles, F1 shows the About
// box, Alt+F4 closes, F10 or Alt alone moves to the tool bar and back. Escape stops a run that
// goes on, and otherwise does nothing to the window. Returns true when the key was used up (a
// shortcut of a disabled button is swallowed without a sound).
bool RouteKey(const MSG& message) {
  if (MainWindow == nullptr) return false;
  if (message.hwnd != MainWindow && !IsChild(MainWindow, message.hwnd)) return false;
  const UINT kind = message.message;
  const WPARAM key = message.wParam;
  const bool down = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN;
  const bool up = kind == WM_KEYUP || kind == WM_SYSKEYUP;
  if (down) {
    // Held down, Alt repeats: still alone.
    if (key != VK_MENU)
      AltAlone = false;
    else if ((message.lParam & (1 << 30)) == 0)
      AltAlone = true;
  }
  if (up && key == VK_MENU) {
    const bool alone = AltAlone;
    AltAlone = false;
    if (!alone) return false;
    // Alone, Alt would start the system menu's keyboard mode: the tool bar takes its place.
    if (ToolBarHasFocus()) {
      LeaveToolBar();
    } else {
      EnterToolBar();
    }
    return true;
  }
  // Alt+F4 closes the window whichever control has the focus: the lists keep the system keys
  // for themselves.
  if (kind == WM_SYSKEYDOWN && key == VK_F4) {
    PostMessageW(MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }
  if (key == VK_F10 && (down || up)) {
    if (down && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0) {
      if (ToolBarHasFocus()) {
        LeaveToolBar();
      } else {
        EnterToolBar();
      }
    }
    // Its release would start the system menu's keyboard mode.
    return true;
  }
  if (kind != WM_KEYDOWN) return false;
  // Escape stops a run that goes on, wherever the focus is.
  if (key == VK_ESCAPE && JobRunning()) {
    StopJob();
    return true;
  }
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const bool alt = GetKeyState(VK_MENU) < 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  if (ToolBarHasFocus() && !control && !alt && ToolBarKey(key)) return true;
  switch (key) {
    case VK_ESCAPE:
      // An open list closes on Escape. Anywhere else Escape is not for the window: a multi-line
      // field under the dialog keys would take it as "close the window".
      return !ListDropped();
    case VK_TAB:
      if (control || alt) return false;
      MoveFocus(MainWindow, shift);
      return true;
    case VK_RETURN:
      // An open list takes Enter for itself: it closes on the item picked.
      if (ListDropped()) return false;
      if (control || alt || shift) return false;
      RunIfEnabled(CMD_ASSEMBLE);
      return true;
    case VK_F1:
      if (control || alt || shift) return false;
      RunIfEnabled(CMD_ABOUT);
      return true;
    case 'O':
      if (!control || alt || shift) return false;
      RunIfEnabled(CMD_OPEN_SOURCE);
      return true;
    case 'T':
      if (!control || alt || shift) return false;
      RunIfEnabled(CMD_TARGET_FOLDER);
      return true;
  }
  return false;
}

// The loop routes the window's own keys first, then the dialog keys between the form's controls;
// the wide calls keep typed characters exact.
int RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (RouteKey(message)) continue;
    if (MainWindow != nullptr && IsDialogMessageW(MainWindow, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

// Hands the main window's messages to the command bar and the form; closing ends the loop.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      break;
    case WM_SIZE:
      OnSize();
      break;
    case WM_COMMAND:
      return OnCommand(window, wParam, lParam);
    case WM_DROPFILES:
      return OnDropFiles(window, wParam);
    case WM_ACTIVATE:
      if (OnActivate(window, wParam)) return 0;
      break;
    case WM_DPICHANGED:
      ApplyDpi(window, LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_NEXTDLGCTL:
      // The dialog-key routing asks the window itself to move the focus.
      if (LOWORD(lParam) != 0) {
        SetFocus(reinterpret_cast<HWND>(wParam));
      } else {
        MoveFocus(window, wParam != 0);
      }
      return 0;
    case WM_JOB_OVER:
      OnJobOver();
      return 0;
    case WM_TIMER:
      if (wParam != kProgressTimer) break;
      OnJobTimer();
      return 0;
    case WM_CLOSE:
      // A run that goes on is stopped first; the window closes when it has.
      if (CloseWhenJobStops()) return 0;
      break;
    case WM_DESTROY:
      EndJob();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
