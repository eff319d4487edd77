// Helpers for the in-process window tests: the real main window, dialogs driven from a thread
// timer inside their own modal loops, and readers for what is on screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace uitest {

// What start-up gathers before the main window exists (instance, icon, cursor, screen size,
// pictures); done once per process.
void PrepareProgramValues();

// Registers the class once, then creates and shows the main window as the program does, with
// the target-folder and Assemble buttons disabled. Returns MainWindow.
HWND OpenMainWindow();

// Destroys the main window if it is still there and empties the thread's queue, including the
// WM_QUIT its destruction posts (which would end the next modal loop at once).
void CloseMainWindow();

// Dispatches what is waiting; WM_QUIT is taken out and not acted on. Returns whether one was
// there and, through exitCode, its value.
bool DrainMessages(int* exitCode = nullptr);

// Runs modal() while step() is called from a thread timer inside whatever modal loop is
// running, until step() returns true. A watchdog closes dialogs that are still open long after
// (posting IDCANCEL, then IDOK), so a test that goes wrong fails instead of hanging.
struct DriveResult {
  bool StepFinished = false;
  bool WatchdogFired = false;
  std::vector<std::string> Closed;  // captions of the dialogs the watchdog closed
};
DriveResult Drive(const std::function<bool()>& step, const std::function<void()>& modal);

// Every window this thread creates while it lives, with the arguments it was created with (a
// control may change its styles afterwards).
struct CreatedWindow {
  HWND Window;
  HWND Parent;
  std::string Class;
  bool HasText;
  std::string Text;
  DWORD Style;
  DWORD ExStyle;
  int X, Y, Width, Height;
  INT_PTR Id;  // the menu argument
};
class CreationRecorder {
 public:
  CreationRecorder();
  ~CreationRecorder();
  CreationRecorder(const CreationRecorder&) = delete;
  CreationRecorder& operator=(const CreationRecorder&) = delete;
  const std::vector<CreatedWindow>& Created() const { return created_; }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  HHOOK hook_;
  std::vector<CreatedWindow> created_;
};

// The first visible dialog (#32770) of this thread with that caption (any caption if null).
HWND FindDialog(const char* caption = nullptr);

std::vector<HWND> ChildWindows(HWND parent);  // direct children, first created first
std::string WindowText(HWND window);
std::string ClassName(HWND window);
RECT ClientRectIn(HWND child, HWND parent);   // child's window rectangle in parent's client
HWND FindChildWithText(HWND parent, const std::string& text);

// A message box as seen on screen.
struct MessageBoxView {
  std::string Caption;
  std::string Text;
  HICON Icon = nullptr;
  std::vector<std::string> Buttons;
};
MessageBoxView ReadMessageBox(HWND box);

bool ButtonEnabled(int command);
std::string CurrentDirectory();

// Live GDI objects of this process.
int GdiObjectCount();

// A fresh folder under the temporary folder, removed with its content at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
std::vector<std::string> FolderEntries(const std::string& folder);  // names, sorted

}  // namespace uitest
