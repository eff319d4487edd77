// Helpers for the in-process window tests: the real main window, dialogs driven from a thread
// timer inside their own modal loops, and readers for what is on screen.
#include "ui_harness.h"

#include <commctrl.h>

#include <algorithm>

#include "shell.h"

namespace uitest {

namespace {

constexpr UINT kTickMilliseconds = 20;
// About half a minute of ticks: far beyond any dialog's start under Wine, short of a CI timeout.
constexpr int kWatchdogTicks = 1500;
constexpr int kWatchdogRepeat = 50;

struct DriverState {
  const std::function<bool()>* Step = nullptr;
  DriveResult Result;
  int Ticks = 0;
  bool Busy = false;
};
DriverState* ActiveDriver = nullptr;

BOOL CALLBACK CollectDialog(HWND window, LPARAM data) {
  auto* dialogs = reinterpret_cast<std::vector<HWND>*>(data);
  if (IsWindowVisible(window) && ClassName(window) == "#32770") dialogs->push_back(window);
  return TRUE;
}

std::vector<HWND> VisibleDialogs() {
  std::vector<HWND> dialogs;
  EnumThreadWindows(GetCurrentThreadId(), CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
  return dialogs;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  DriverState* driver = ActiveDriver;
  // A step may pump messages itself; the timer must not run it again from inside.
  if (driver == nullptr || driver->Busy) return;
  driver->Busy = true;
  ++driver->Ticks;
  if (!driver->Result.StepFinished) driver->Result.StepFinished = (*driver->Step)();
  if (driver->Ticks >= kWatchdogTicks && (driver->Ticks - kWatchdogTicks) % kWatchdogRepeat == 0) {
    for (HWND dialog : VisibleDialogs()) {
      driver->Result.WatchdogFired = true;
      driver->Result.Closed.push_back(WindowText(dialog));
      // The About box ignores IDCANCEL; everything else ends on it before IDOK arrives.
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
  }
  driver->Busy = false;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM data) {
  auto* children = reinterpret_cast<std::pair<HWND, std::vector<HWND>>*>(data);
  if (GetParent(window) == children->first) children->second.push_back(window);
  return TRUE;
}

// Wide calls throughout: names outside the code page (the Unicode tests write some) must go too,
// and the "A" calls would give look-alikes that name no file.
void RemoveWideTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveWideTree(full);
      } else {
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

// The harness's own paths are plain ASCII.
void RemoveTree(const std::string& path) { RemoveWideTree(std::wstring(path.begin(), path.end())); }

}  // namespace

void PrepareProgramValues() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  LoadProgramValues();
}

// The set-up half of RunMainWindow; the message loop is replaced by the tests' own calls.
HWND OpenMainWindow() {
  PrepareProgramValues();
  CreateMainWindow();
  DrainMessages();
  return MainWindow;
}

void CloseMainWindow() {
  if (MainWindow != nullptr && IsWindow(MainWindow)) DestroyWindow(MainWindow);
  MainWindow = nullptr;
  DrainMessages();
}

bool DrainMessages(int* exitCode) {
  bool quit = false;
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit = true;
      if (exitCode != nullptr) *exitCode = static_cast<int>(message.wParam);
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return quit;
}

DriveResult Drive(const std::function<bool()>& step, const std::function<void()>& modal) {
  DriverState driver;
  driver.Step = &step;
  DriverState* outer = ActiveDriver;
  ActiveDriver = &driver;
  UINT_PTR timer = SetTimer(nullptr, 0, kTickMilliseconds, Tick);
  modal();
  KillTimer(nullptr, timer);
  ActiveDriver = outer;
  return driver.Result;
}

namespace {
CreationRecorder* ActiveRecorder = nullptr;
}

CreationRecorder::CreationRecorder()
    : hook_(SetWindowsHookExA(WH_CBT, Hook, nullptr, GetCurrentThreadId())) {
  ActiveRecorder = this;
}

CreationRecorder::~CreationRecorder() {
  UnhookWindowsHookEx(hook_);
  ActiveRecorder = nullptr;
}

LRESULT CALLBACK CreationRecorder::Hook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && ActiveRecorder != nullptr) {
    const CREATESTRUCTA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    CreatedWindow window;
    window.Window = reinterpret_cast<HWND>(wParam);
    window.Parent = create->hwndParent;
    window.Class = HIWORD(create->lpszClass) != 0 ? create->lpszClass : "#atom";
    window.HasText = create->lpszName != nullptr;
    window.Text = window.HasText ? create->lpszName : "";
    window.Style = static_cast<DWORD>(create->style);
    window.ExStyle = create->dwExStyle;
    window.X = create->x;
    window.Y = create->y;
    window.Width = create->cx;
    window.Height = create->cy;
    window.Id = reinterpret_cast<INT_PTR>(create->hMenu);
    ActiveRecorder->created_.push_back(window);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

HWND FindDialog(const char* caption) {
  for (HWND dialog : VisibleDialogs()) {
    if (caption == nullptr || WindowText(dialog) == caption) return dialog;
  }
  return nullptr;
}

std::vector<HWND> ChildWindows(HWND parent) {
  std::pair<HWND, std::vector<HWND>> children(parent, {});
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children.second;
}

std::string WindowText(HWND window) {
  std::vector<char> text(static_cast<size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
  return text.data();
}

std::string ClassName(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

RECT ClientRectIn(HWND child, HWND parent) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

HWND FindChildWithText(HWND parent, const std::string& text) {
  for (HWND child : ChildWindows(parent)) {
    if (WindowText(child) == text) return child;
    if (HWND inner = FindChildWithText(child, text)) return inner;
  }
  return nullptr;
}

MessageBoxView ReadMessageBox(HWND box) {
  MessageBoxView view;
  view.Caption = WindowText(box);
  for (HWND child : ChildWindows(box)) {
    const std::string kind = ClassName(child);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if (_stricmp(kind.c_str(), "Button") == 0) {
      if (IsWindowVisible(child)) view.Buttons.push_back(WindowText(child));
    } else if (_stricmp(kind.c_str(), "Static") == 0) {
      if ((style & SS_TYPEMASK) == SS_ICON) {
        view.Icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
      } else if (!WindowText(child).empty()) {
        view.Text = WindowText(child);
      }
    }
  }
  return view;
}

bool ButtonEnabled(int command) {
  return SendMessageA(ToolBar, TB_ISBUTTONENABLED, command, 0) != 0;
}

std::string CurrentDirectory() {
  char path[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, path);
  return path;
}

// GetGuiResources counts them where it is implemented. Wine's is a stub that returns 0; there
// the process's GDI handle table is walked instead: Wine accepts a handle by its table index
// alone, so every index whose object has a type is one live object.
int GdiObjectCount() {
  DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (counted != 0) return static_cast<int>(counted);
  int live = 0;
  for (ULONG_PTR index = 1; index < 0x10000; ++index) {
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++live;
  }
  return live;
}

TempFolder::TempFolder(const std::string& name) {
  char base[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, base);
  path_ = std::string(base) + "qb-ui-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  RemoveTree(path_);
  CreateDirectoryA(path_.c_str(), nullptr);
  // Compare later against what the dialogs and the window report: the long, full form.
  char full[MAX_PATH] = {};
  if (GetLongPathNameA(path_.c_str(), full, MAX_PATH) != 0) path_ = full;
  // Wine's folder browser matches a path against its tree by whole item records, last-access
  // time included, and the first listing of a folder after a change moves that time. List the
  // new folder and its parent now, so no browser sees their times move under it.
  FolderEntries(path_);
  FolderEntries(base);
}

TempFolder::~TempFolder() {
  // The current directory cannot be removed: step out of it first.
  if (_stricmp(CurrentDirectory().c_str(), path_.c_str()) == 0) SetCurrentDirectoryA("..");
  RemoveTree(path_);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace uitest
