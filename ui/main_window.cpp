// Start-up, the main window and its message loop: the frame the rest of the window program plugs into.
#include "shell.h"

#include "form.h"

#include <commctrl.h>
#include <objbase.h>

HINSTANCE ModuleInstance;
HICON AppIcon;
HICON SmallAppIcon;
HCURSOR ArrowCursor;
int ScreenWidth;
int ScreenHeight;
HBITMAP ToolBarPicture;
HBITMAP DisabledToolBarPicture;
HBITMAP BandPicture;
HWND MainWindow;
HWND CommandBand;
HWND ToolBar;
HWND StatusBar;

namespace {

constexpr char kClassName[] = "kobi_Class";
constexpr char kCaption[] = "Assemble File As Object Module";

// Outer size, frame and title bar included: the layout of the form assumes exactly this.
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 330;
constexpr int kBandHeight = 44;

// The button strip is taken at its own size; the map/transparent flags only touch colour tables.
constexpr UINT kToolBarPictureFlags = LR_LOADMAP3DCOLORS | LR_DEFAULTSIZE | LR_LOADTRANSPARENT;
static_assert(kToolBarPictureFlags == 0x1060, "tool bar picture load flags");

// Every class group, though only the band, tool bar and status bar are used.
constexpr DWORD kAllControlClasses = 0x1FFF;

// No sizing border and no minimise/maximise box: the form is laid out at fixed pixels.
constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_SYSMENU;
static_assert(kMainWindowStyle == 0x00080000, "main window style");
static_assert(WS_EX_ACCEPTFILES == 0x10, "main window extended style");

// Centre a span on the screen. The difference may be negative on a small screen; the shift
// keeps its sign so the window still sits centred, past both edges.
int CentredPosition(int screenSpan, int windowSpan) {
  return (screenSpan - windowSpan) >> 1;
}

#ifdef QUILLBYTE_COMMAND_LOG
// Test build only: append each WM_COMMAND's wParam as a decimal line to the file named by
// QUILLBYTE_COMMAND_LOG, so a test can see exactly which commands arrived. The file is
// opened and closed per line so nothing is left in a buffer when the process ends.
void RecordCommand(WPARAM wParam) {
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("QUILLBYTE_COMMAND_LOG", path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char line[24];
  int count = wsprintfA(line, "%lu\n", static_cast<unsigned long>(wParam));
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(count), &written, nullptr);
  CloseHandle(file);
}
#endif

// WM_CREATE: the command bar and status bar first, then the form below them.
void OnCreate(HWND window) {
  CommandBand = CreateCommandBand(ModuleInstance, window, kBandHeight);
  ToolBar = InsertToolBarBand(CommandBand);
  StatusBar = CreateStatusBar(window);
  BuildForm(window);
}

// The control that had the focus when the window was last deactivated.
HWND KeptFocus;

// Moves the focus to the next (or, backwards, the previous) control of the tab order, as a dialog
// box does; a name field's text is then selected whole, ready to be typed over.
void MoveFocus(HWND window, bool backwards) {
  HWND from = GetFocus();
  HWND next = (from != nullptr && IsChild(window, from))
                  ? GetNextDlgTabItem(window, from, backwards ? TRUE : FALSE)
                  : FirstFormControl();
  if (next == nullptr) return;
  SetFocus(next);
  char className[16] = {};
  GetClassNameA(next, className, sizeof className);
  if (lstrcmpiA(className, "Edit") == 0) SendMessageW(next, EM_SETSEL, 0, -1);
}

// Runs a tool bar command from the keyboard, only while its button is enabled.
void RunIfEnabled(int command) {
  if (SendMessageW(ToolBar, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0) != 0) {
    SendMessageW(MainWindow, WM_COMMAND, static_cast<WPARAM>(command), 0);
  }
}

// The main window's keys, seen before any control: Tab and Shift+Tab move through the form,
// Ctrl+O opens a source, Enter assembles, F1 shows the About box, Alt+F4 closes. Returns true when the key was
// used up (a shortcut of a disabled button is swallowed without a sound).
bool RouteKey(const MSG& message) {
  if (MainWindow == nullptr) return false;
  if (message.hwnd != MainWindow && !IsChild(MainWindow, message.hwnd)) return false;
  // Alt+F4 closes the window whichever control has the focus: the alignment list keeps the
  // system keys for itself.
  if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4) {
    PostMessageW(MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }
  if (message.message != WM_KEYDOWN) return false;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const bool alt = GetKeyState(VK_MENU) < 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (message.wParam) {
    case VK_TAB:
      if (control || alt) return false;
      MoveFocus(MainWindow, shift);
      return true;
    case VK_RETURN:
      // An open list takes Enter for itself: it closes on the item picked.
      if (SendMessageW(AlignmentList, CB_GETDROPPEDSTATE, 0, 0) != 0) return false;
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
  }
  return false;
}

// WM_ACTIVATE: the focus leaves with the window and comes back to the same control, or to the
// first one, so typing always goes somewhere.
bool OnActivate(HWND window, WPARAM wParam) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window, focus)) KeptFocus = focus;
    return false;
  }
  if (HIWORD(wParam) != 0) return false;  // minimised
  HWND target = (KeptFocus != nullptr && IsWindow(KeptFocus) && IsChild(window, KeptFocus))
                    ? KeptFocus
                    : FirstFormControl();
  if (target == nullptr) return false;
  SetFocus(target);
  return true;
}

// WM_SIZE: moving the status bar to an empty rectangle makes it re-dock itself along the
// bottom of the client area at its own height.
void OnSize() {
  MoveWindow(StatusBar, 0, 0, 0, 0, TRUE);
}

}  // namespace

// Gathers the values every part of the window needs, once, before the window exists.
void LoadProgramValues() {
  // The folder browser is a shell object and wants a single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ModuleInstance = GetModuleHandleA(nullptr);
  // The icon carries an image drawn for each size: the system's large size for the task bar and
  // Alt+Tab, the small one for the title bar.
  AppIcon = LoadIconA(ModuleInstance, MAKEINTRESOURCEA(IDI_APP));
  SmallAppIcon = static_cast<HICON>(LoadImageA(ModuleInstance, MAKEINTRESOURCEA(IDI_APP),
                                               IMAGE_ICON, 16, 16, LR_SHARED));
  ArrowCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  ToolBarPicture = static_cast<HBITMAP>(LoadImageA(ModuleInstance, MAKEINTRESOURCEA(IDB_TOOLBAR),
                                                   IMAGE_BITMAP, 0, 0, kToolBarPictureFlags));
  DisabledToolBarPicture = static_cast<HBITMAP>(
      LoadImageA(ModuleInstance, MAKEINTRESOURCEA(IDB_TOOLBAR_DISABLED), IMAGE_BITMAP, 0, 0,
                 LR_CREATEDIBSECTION));
  // The band is as wide as the screen, so its background is stretched to match once, here.
  BandPicture = static_cast<HBITMAP>(LoadImageA(ModuleInstance, MAKEINTRESOURCEA(IDB_GRADIENT),
                                                IMAGE_BITMAP, ScreenWidth, kBandHeight,
                                                LR_DEFAULTCOLOR));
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
  controls.dwICC = kAllControlClasses;
  InitCommonControlsEx(&controls);

  WNDCLASSEXA windowClass;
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
  RegisterClassExA(&windowClass);

  int x = CentredPosition(ScreenWidth, kWindowWidth);
  int y = CentredPosition(ScreenHeight, kWindowHeight);
  MainWindow = CreateWindowExA(WS_EX_ACCEPTFILES, kClassName, kCaption, kMainWindowStyle, x, y,
                               kWindowWidth, kWindowHeight, nullptr, nullptr, ModuleInstance,
                               nullptr);

  // Nothing to put in a folder or assemble yet: those follow the user's first choices.
  SendMessageA(ToolBar, TB_ENABLEBUTTON, CMD_TARGET_FOLDER, FALSE);
  SendMessageA(ToolBar, TB_ENABLEBUTTON, CMD_ASSEMBLE, FALSE);

  KeptFocus = nullptr;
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
#ifdef QUILLBYTE_COMMAND_LOG
      RecordCommand(wParam);
#endif
      return OnCommand(window, wParam, lParam);
    case WM_DROPFILES:
      return OnDropFiles(window, wParam);
    case WM_ACTIVATE:
      if (OnActivate(window, wParam)) return 0;
      break;
    case WM_NEXTDLGCTL:
      // The dialog-key routing asks the window itself to move the focus.
      if (LOWORD(lParam) != 0) {
        SetFocus(reinterpret_cast<HWND>(wParam));
      } else {
        MoveFocus(window, wParam != 0);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
