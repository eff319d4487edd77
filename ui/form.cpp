// The main window's form (fields, target line, result lines) and the five commands of the tool bar.
// First: its format constants share their names with macros of the platform's headers.
#include "object_module.h"

#include "form.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstddef>
#include <exception>
#include <string>

#include "assembly.h"
#include "names.h"
#include "shell.h"
#include "text.h"

char SourcePath[260];

HWND FieldLabels[4];
HWND AlignmentList;
HWND TargetFolderLine;
HWND ModuleNameField;
HWND LabelNameField;
HWND ResultLines[4];

namespace {

constexpr int kTextArea = 260;

// Right-aligned caption in front of a field.
constexpr DWORD kFieldLabelStyle = WS_CHILD | WS_VISIBLE | SS_RIGHT;
static_assert(kFieldLabelStyle == 0x50000002, "field label style");
// Left-aligned text (SS_LEFT is 0).
constexpr DWORD kTextLineStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;
static_assert(kTextLineStyle == 0x50000000, "text line style");
// A pick-only list: nothing can be typed into it.
constexpr DWORD kDropDownListStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | CBS_HASSTRINGS | CBS_DROPDOWNLIST;
static_assert(kDropDownListStyle == 0x50A00203, "drop-down list style");
constexpr DWORD kDropDownListExStyle = WS_EX_RIGHT | WS_EX_CLIENTEDGE;
static_assert(kDropDownListExStyle == 0x1200, "drop-down list extended style");
// Scrolls sideways for long names; keeps its selection shown when it loses the focus.
constexpr DWORD kEditFieldStyle = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL | ES_NOHIDESEL;
static_assert(kEditFieldStyle == 0x50000184, "edit field style");
constexpr DWORD kEditFieldExStyle = WS_EX_STATICEDGE;
static_assert(kEditFieldExStyle == 0x20000, "edit field extended style");

enum class Creator { FieldLabel, TextLine, DropDownList, EditField };

struct FormControl {
  Creator MadeBy;
  const char* Text;  // nullptr: no text
  int Id;
  int X, Y, Width, Height;
  int Font;  // stock object
  HWND* Handle;
};

// The form, in the order of creation, at fixed pixels of the client area. The target line and
// the result lines reach past the right edge of the window; long texts are simply cut there.
const FormControl kForm[] = {
    {Creator::FieldLabel, "Data Alignment", IDC_LABEL_ALIGNMENT, 15, 60, 80, 20, ANSI_VAR_FONT, &FieldLabels[0]},
    // 250 is the height with the list dropped down.
    {Creator::DropDownList, nullptr, IDC_ALIGNMENT, 110, 55, 60, 250, ANSI_FIXED_FONT, &AlignmentList},
    {Creator::FieldLabel, "Target Folder", IDC_LABEL_TARGET, 15, 90, 80, 20, ANSI_VAR_FONT, &FieldLabels[1]},
    {Creator::TextLine, "No Target Set", IDC_TARGET_FOLDER, 110, 90, 400, 20, ANSI_VAR_FONT, &TargetFolderLine},
    {Creator::FieldLabel, "Module Name", IDC_LABEL_MODULE, 15, 120, 80, 20, ANSI_VAR_FONT, &FieldLabels[2]},
    {Creator::EditField, nullptr, IDC_MODULE_NAME, 110, 118, 200, 18, ANSI_FIXED_FONT, &ModuleNameField},
    {Creator::FieldLabel, "Label Name", IDC_LABEL_LABEL, 15, 145, 80, 20, ANSI_VAR_FONT, &FieldLabels[3]},
    {Creator::EditField, nullptr, IDC_LABEL_NAME, 110, 143, 200, 18, ANSI_FIXED_FONT, &LabelNameField},
    {Creator::TextLine, "-", IDC_RESULT_SIZE, 30, 180, 400, 20, ANSI_VAR_FONT, &ResultLines[0]},
    {Creator::TextLine, "-", IDC_RESULT_ALIGNMENT, 30, 200, 400, 20, ANSI_VAR_FONT, &ResultLines[1]},
    {Creator::TextLine, "-", IDC_RESULT_INCLUDE, 30, 220, 400, 20, ANSI_VAR_FONT, &ResultLines[2]},
    {Creator::TextLine, "-", IDC_RESULT_MODULE, 30, 240, 400, 20, ANSI_VAR_FONT, &ResultLines[3]},
};

// "4" is the alignment most data wants.
constexpr int kDefaultAlignmentIndex = 2;

// One pair, "All files" / "*.*"; the literal's own terminator is the list's closing zero.
constexpr char kSourceFilter[] = "All files\0*.*\0";
constexpr char kOpenSourceTitle[] = "Open Source File";
constexpr char kBrowserCaption[] = "Select Target Folder";
constexpr char kBrowserTitle[] = "This is where the OBJ module will be written.";
constexpr char kDropCaption[] = "WM_DROPFILES";
constexpr char kErrorCaption[] = "Quillbyte";

constexpr DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES;
static_assert(kOpenFlags == 0x281004, "file dialog flags");
// Only real folders, nothing below the domain level, an edit box, the resizable browser.
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
static_assert(kBrowseFlags == 0x53, "folder browser flags");

static_assert(sizeof(MSGBOXPARAMSA) == 40, "message box record");
// The record without the members later versions of the platform appended.
constexpr DWORD kOpenRecordSize = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR);
static_assert(kOpenRecordSize == 76, "file dialog record size");

// The file dialog's path buffer and the directory buffer the dialogs start from.
char FileDialogPath[kTextArea];
char DirectoryBuffer[kTextArea];
char DroppedFile[kTextArea];

HWND CreateFormControl(const FormControl& control, HWND parent) {
  switch (control.MadeBy) {
    case Creator::FieldLabel:
      return CreateFieldLabel(control.Text, parent, control.X, control.Y, control.Width,
                              control.Height, control.Id);
    case Creator::TextLine:
      return CreateTextLine(control.Text, parent, control.X, control.Y, control.Width,
                            control.Height, control.Id);
    case Creator::DropDownList:
      return CreateDropDownList(control.X, control.Y, control.Width, control.Height, parent,
                                control.Id);
    case Creator::EditField:
      return CreateEditField(control.Text, control.X, control.Y, control.Width, control.Height,
                             parent, control.Id);
  }
  return nullptr;
}

HWND CreateControl(DWORD exStyle, const char* className, const char* text, DWORD style, int x,
                   int y, int width, int height, HWND parent, int id) {
  return CreateWindowExA(exStyle, className, text, style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ModuleInstance,
                         nullptr);
}

// The platform's wording for an error code, without its closing line break and full stop.
std::string SystemReason(DWORD code) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == '.' || text[length - 1] == ' ')) {
    text[--length] = '\0';
  }
  if (length == 0) return "error " + std::to_string(code);
  return text;
}

void ShowError(const std::string& sentence) {
  MessageBoxA(MainWindow, sentence.c_str(), kErrorCaption, MB_OK | MB_ICONERROR);
}

// Results belong to the run that produced them; a new choice makes them stale.
void EmptyResultLines() {
  for (HWND line : ResultLines) SetWindowTextA(line, nullptr);
}

std::string WindowText(HWND window) {
  char text[kTextArea] = {};
  GetWindowTextA(window, text, kTextArea);
  return text;
}

// CMD_OPEN_SOURCE: a new source proposes new names, replacing any typed by hand.
LRESULT OpenSourceCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  EmptyResultLines();
  const char* path = ChooseSourceFile(MainWindow, ModuleInstance, kOpenSourceTitle, kSourceFilter);
  if (path[0] == '\0') return 0;
  const quillbyte::DerivedNames names = quillbyte::DeriveNames(path);
  SetWindowTextA(LabelNameField, names.LabelName.c_str());
  SetWindowTextA(ModuleNameField, names.ModuleName.c_str());
  quillbyte::CopyText(path, SourcePath);
  SendMessageA(ToolBar, TB_ENABLEBUTTON, CMD_TARGET_FOLDER, TRUE);
  return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
}

// CMD_TARGET_FOLDER: the folder is kept only as the current directory, where the files go.
LRESULT TargetFolderCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  EmptyResultLines();
  char folder[kTextArea] = {};
  if (ChooseTargetFolder(MainWindow, folder, kBrowserCaption, kBrowserTitle) == 0) return 0;
  // Change directory first: the line and the Assemble button must not promise a folder the
  // files cannot be written to.
  if (!SetCurrentDirectoryA(folder)) {
    const DWORD code = GetLastError();
    ShowError("The folder '" + std::string(folder) + "' cannot be used as the target folder: " +
              SystemReason(code) + ".");
    return 0;
  }
  SetWindowTextA(TargetFolderLine, folder);
  SendMessageA(ToolBar, TB_ENABLEBUTTON, CMD_ASSEMBLE, TRUE);
  return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
}

// CMD_ASSEMBLE: the request is taken from the form as it stands at this moment.
LRESULT AssembleCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  quillbyte::AssemblyRequest request;
  request.SourceFile = SourcePath;
  request.ModuleName = WindowText(ModuleNameField);
  request.LabelName = WindowText(LabelNameField);
  char alignment[32] = {};
  const LRESULT selected = SendMessageA(AlignmentList, CB_GETCURSEL, 0, 0);
  SendMessageA(AlignmentList, CB_GETLBTEXT, static_cast<WPARAM>(selected),
               reinterpret_cast<LPARAM>(alignment));
  request.AlignmentText = alignment;

  quillbyte::AssemblyReport report;
  try {
    report = quillbyte::AssembleModule(request);
  } catch (const std::exception& error) {
    report = quillbyte::AssemblyReport();
    report.Failure = error.what();
  }
  // On failure the report's lines are empty: nothing claims a file that was not written.
  SetWindowTextA(ResultLines[0], report.SizeLine.c_str());
  SetWindowTextA(ResultLines[1], report.AlignmentLine.c_str());
  SetWindowTextA(ResultLines[2], report.IncludeLine.c_str());
  SetWindowTextA(ResultLines[3], report.ModuleLine.c_str());
  if (!report.Succeeded) {
    ShowError("Could not assemble '" + request.SourceFile + "': " + report.Failure + ".");
  }
  return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
}

LRESULT AboutCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  ShowAboutBox(MainWindow);
  return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
}

// CMD_EXIT: the same road as the close box, so closing has one path only.
LRESULT ExitCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  SendMessageA(MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
  return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
}

}  // namespace

HWND CreateFieldLabel(const char* text, HWND parent, int x, int y, int width, int height, int id) {
  return CreateControl(0, "STATIC", text, kFieldLabelStyle, x, y, width, height, parent, id);
}

HWND CreateTextLine(const char* text, HWND parent, int x, int y, int width, int height, int id) {
  return CreateControl(0, "STATIC", text, kTextLineStyle, x, y, width, height, parent, id);
}

HWND CreateDropDownList(int x, int y, int width, int height, HWND parent, int id) {
  return CreateControl(kDropDownListExStyle, "COMBOBOX", nullptr, kDropDownListStyle, x, y, width,
                       height, parent, id);
}

HWND CreateEditField(const char* text, int x, int y, int width, int height, HWND parent, int id) {
  return CreateControl(kEditFieldExStyle, "EDIT", text, kEditFieldStyle, x, y, width, height,
                       parent, id);
}

// WM_CREATE, after the command bar: every control of the table, then the alignment choices.
void BuildForm(HWND window) {
  for (const FormControl& control : kForm) {
    *control.Handle = CreateFormControl(control, window);
    SendMessageA(*control.Handle, WM_SETFONT,
                 reinterpret_cast<WPARAM>(GetStockObject(control.Font)), TRUE);
  }
  for (const char* text : quillbyte::kAlignmentTexts) {
    SendMessageA(AlignmentList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageA(AlignmentList, CB_SETCURSEL, kDefaultAlignmentIndex, 0);
}

// WM_COMMAND: the whole wParam must match, so list and field notifications run no command.
LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case CMD_OPEN_SOURCE:
      return OpenSourceCommand(window, wParam, lParam);
    case CMD_TARGET_FOLDER:
      return TargetFolderCommand(window, wParam, lParam);
    case CMD_ASSEMBLE:
      return AssembleCommand(window, wParam, lParam);
    case CMD_ABOUT:
      return AboutCommand(window, wParam, lParam);
    case CMD_EXIT:
      return ExitCommand(window, wParam, lParam);
  }
  return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
}

// WM_DROPFILES: shows the first dropped file; the drop changes nothing else.
LRESULT OnDropFiles(HWND, WPARAM wParam) {
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  DroppedFile[0] = '\0';
  DragQueryFileA(drop, 0, DroppedFile, kTextArea);
  DragFinish(drop);
  ShowMessageBox(MainWindow, DroppedFile, kDropCaption, MB_OK, IDI_APP);
  return 0;
}

void ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style, int iconId) {
  MSGBOXPARAMSA box;
  box.cbSize = sizeof box;
  box.hwndOwner = owner;
  box.hInstance = ModuleInstance;
  box.lpszText = text;
  box.lpszCaption = caption;
  box.dwStyle = style | MB_USERICON;
  box.lpszIcon = MAKEINTRESOURCEA(iconId);
  box.dwContextHelpId = 0;
  box.lpfnMsgBoxCallback = nullptr;
  box.dwLanguageId = 0;
  MessageBoxIndirectA(&box);
}

char* ChooseSourceFile(HWND owner, HINSTANCE instance, const char* title, const char* filter) {
  FileDialogPath[0] = '\0';
  OPENFILENAMEA dialog;
  ZeroMemory(&dialog, sizeof dialog);
  GetCurrentDirectoryA(kTextArea, DirectoryBuffer);
  dialog.lStructSize = kOpenRecordSize;
  dialog.hwndOwner = owner;
  dialog.hInstance = instance;
  dialog.lpstrFilter = filter;
  dialog.lpstrCustomFilter = nullptr;
  dialog.nFilterIndex = 0;
  dialog.lpstrFile = FileDialogPath;
  dialog.nMaxFile = kTextArea;
  dialog.lpstrFileTitle = nullptr;
  dialog.lpstrInitialDir = DirectoryBuffer;
  dialog.lpstrTitle = title;
  dialog.Flags = kOpenFlags;
  // A failed dialog (a path too long for the buffer, say) leaves its size, not a path, in the
  // buffer; only a confirmed choice counts.
  if (!GetOpenFileNameA(&dialog)) FileDialogPath[0] = '\0';
  // The dialog moves the current directory to wherever the user browsed; the target folder
  // lives in the current directory, so put it back.
  SetCurrentDirectoryA(DirectoryBuffer);
  return FileDialogPath;
}

int ChooseTargetFolder(HWND owner, char* path, const char* caption, const char* title) {
  BROWSEINFOA browse;
  ZeroMemory(&browse, sizeof browse);
  browse.hwndOwner = owner;
  browse.pidlRoot = nullptr;
  browse.pszDisplayName = nullptr;
  browse.lpszTitle = title;
  browse.ulFlags = kBrowseFlags;
  browse.lpfn = FolderBrowserCallback;
  browse.lParam = reinterpret_cast<LPARAM>(caption);
  browse.iImage = 0;
  LPITEMIDLIST items = SHBrowseForFolderA(&browse);
  int chosen = 0;
  if (items != nullptr) {
    SHGetPathFromIDListA(items, path);
    chosen = 1;
  }
  CoTaskMemFree(items);
  return chosen;
}

// Opens the browser on the current directory, the target chosen last, under our caption.
int CALLBACK FolderBrowserCallback(HWND browser, UINT notification, LPARAM, LPARAM data) {
  if (notification == BFFM_INITIALIZED) {
    GetCurrentDirectoryA(kTextArea, DirectoryBuffer);
    // Sent twice: the first request sometimes leaves the tree expanded only to the drive while
    // it is still filling; the second always reaches the folder.
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(DirectoryBuffer));
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(DirectoryBuffer));
    SetWindowTextA(browser, reinterpret_cast<const char*>(data));
  }
  return 0;
}
