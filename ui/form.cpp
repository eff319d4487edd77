// The main window's form (fields, target line, result lines) and the five commands of the tool bar.
#include "form.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "alignment.h"
#include "assembly.h"
#include "file_io.h"
#include "names.h"
#include "shell.h"

std::string SourcePath;

HWND FieldLabels[4];
HWND AlignmentList;
HWND TargetFolderLine;
HWND ModuleNameField;
HWND LabelNameField;
HWND ResultLines[4];

namespace {

// Right-aligned caption in front of a field.
constexpr DWORD kFieldLabelStyle = WS_CHILD | WS_VISIBLE | SS_RIGHT;
static_assert(kFieldLabelStyle == 0x50000002, "field label style");
// Left-aligned text (SS_LEFT is 0).
constexpr DWORD kTextLineStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;
static_assert(kTextLineStyle == 0x50000000, "text line style");
// A long folder keeps its drive and its last folder, with an ellipsis between.
constexpr DWORD kFolderLineStyle = kTextLineStyle | SS_PATHELLIPSIS;
static_assert(kFolderLineStyle == 0x50008000, "folder line style");
// A long result ends in an ellipsis rather than in a cut word.
constexpr DWORD kResultLineStyle = kTextLineStyle | SS_ENDELLIPSIS;
static_assert(kResultLineStyle == 0x50004000, "result line style");
// A pick-only list: nothing can be typed into it. Tab stops here.
constexpr DWORD kDropDownListStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL |
                                     CBS_HASSTRINGS | CBS_DROPDOWNLIST;
static_assert(kDropDownListStyle == 0x50A10203, "drop-down list style");
constexpr DWORD kDropDownListExStyle = WS_EX_RIGHT | WS_EX_CLIENTEDGE;
static_assert(kDropDownListExStyle == 0x1200, "drop-down list extended style");
// Scrolls sideways for long names; keeps its selection shown when it loses the focus.
constexpr DWORD kEditFieldStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL | ES_NOHIDESEL;
static_assert(kEditFieldStyle == 0x50010184, "edit field style");
constexpr DWORD kEditFieldExStyle = WS_EX_STATICEDGE;
static_assert(kEditFieldExStyle == 0x20000, "edit field extended style");

enum class Creator { FieldLabel, TextLine, DropDownList, EditField };

struct FormControl {
  Creator MadeBy;
  const char* Text;  // nullptr: no text
  int Id;
  int X, Y, Width, Height;
  DWORD Style;  // text lines only
  int Font;     // stock object
  HWND* Handle;
};

// The form, in the order of creation (which is also the tab order), at fixed pixels of the client
// area (394 pixels wide). The target line and the result lines end 10 pixels before its right
// edge, so that the ellipsis of a long text is seen rather than cut off by the frame.
const FormControl kForm[] = {
    {Creator::FieldLabel, "Data Alignment", IDC_LABEL_ALIGNMENT, 15, 60, 80, 20, 0, ANSI_VAR_FONT, &FieldLabels[0]},
    // 250 is the height with the list dropped down.
    {Creator::DropDownList, nullptr, IDC_ALIGNMENT, 110, 55, 60, 250, 0, ANSI_FIXED_FONT, &AlignmentList},
    {Creator::FieldLabel, "Target Folder", IDC_LABEL_TARGET, 15, 90, 80, 20, 0, ANSI_VAR_FONT, &FieldLabels[1]},
    {Creator::TextLine, "No Target Set", IDC_TARGET_FOLDER, 110, 90, 274, 20, kFolderLineStyle, ANSI_VAR_FONT, &TargetFolderLine},
    {Creator::FieldLabel, "Module Name", IDC_LABEL_MODULE, 15, 120, 80, 20, 0, ANSI_VAR_FONT, &FieldLabels[2]},
    {Creator::EditField, nullptr, IDC_MODULE_NAME, 110, 118, 200, 18, 0, ANSI_FIXED_FONT, &ModuleNameField},
    {Creator::FieldLabel, "Label Name", IDC_LABEL_LABEL, 15, 145, 80, 20, 0, ANSI_VAR_FONT, &FieldLabels[3]},
    {Creator::EditField, nullptr, IDC_LABEL_NAME, 110, 143, 200, 18, 0, ANSI_FIXED_FONT, &LabelNameField},
    {Creator::TextLine, "-", IDC_RESULT_SIZE, 30, 180, 354, 20, kResultLineStyle, ANSI_VAR_FONT, &ResultLines[0]},
    {Creator::TextLine, "-", IDC_RESULT_ALIGNMENT, 30, 200, 354, 20, kResultLineStyle, ANSI_VAR_FONT, &ResultLines[1]},
    {Creator::TextLine, "-", IDC_RESULT_INCLUDE, 30, 220, 354, 20, kResultLineStyle, ANSI_VAR_FONT, &ResultLines[2]},
    {Creator::TextLine, "-", IDC_RESULT_MODULE, 30, 240, 354, 20, kResultLineStyle, ANSI_VAR_FONT, &ResultLines[3]},
};

// One pair, "All files" / "*.*"; the literal's own terminator is the list's closing zero.
constexpr wchar_t kSourceFilter[] = L"All files\0*.*\0";
constexpr wchar_t kOpenSourceTitle[] = L"Open Source File";
constexpr char kBrowserCaption[] = "Select Target Folder";
constexpr wchar_t kBrowserTitle[] = L"This is where the OBJ module will be written.";
constexpr char kErrorCaption[] = "Quillbyte";

constexpr DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES;
static_assert(kOpenFlags == 0x281004, "file dialog flags");
// Only real folders, nothing below the domain level, an edit box, the resizable browser.
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
static_assert(kBrowseFlags == 0x53, "folder browser flags");

// The record without the members later versions of the platform appended.
constexpr DWORD kOpenRecordSize = offsetof(OPENFILENAMEW, lpTemplateName) + sizeof(LPCWSTR);
static_assert(kOpenRecordSize == 76, "file dialog record size");

// Room for the file dialog's answer: paths longer than the classic 260 characters included.
constexpr DWORD kPathRoom = 4096;

// The folder the files go to, as the target line shows it; empty until one is chosen.
std::wstring TargetFolder;
// The status bar's line about the last event (source chosen, assembly run), before any warning.
std::wstring StatusEvent;

// The window's texts are wide; the core takes and gives UTF-8. Both conversions are exact for
// every name the file dialog or a drop can give, bar one with a lone surrogate, which TakeSource
// refuses.
std::wstring WideText(const std::string& utf8) {
  std::wstring wide;
  quillbyte::WideFromUtf8(utf8, wide);
  return wide;
}

std::string Utf8Text(const std::wstring& wide) {
  std::string utf8;
  quillbyte::Utf8FromWide(wide, utf8);
  return utf8;
}

using quillbyte::SystemReason;

std::string Quoted(const std::wstring& path) { return "'" + Utf8Text(path) + "'"; }

void ShowError(const std::string& sentence) {
  MessageBoxW(MainWindow, WideText(sentence).c_str(), WideText(kErrorCaption).c_str(),
              MB_OK | MB_ICONERROR);
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], length + 1)));
  return text;
}

HWND CreateControl(DWORD exStyle, const char* className, const char* text, DWORD style, int x,
                   int y, int width, int height, HWND parent, int id) {
  return CreateWindowExA(exStyle, className, text, style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ModuleInstance,
                         nullptr);
}

HWND CreateFormControl(const FormControl& control, HWND parent) {
  switch (control.MadeBy) {
    case Creator::FieldLabel:
      return CreateControl(0, "STATIC", control.Text, kFieldLabelStyle, control.X, control.Y,
                           control.Width, control.Height, parent, control.Id);
    case Creator::TextLine:
      return CreateControl(0, "STATIC", control.Text, control.Style, control.X, control.Y,
                           control.Width, control.Height, parent, control.Id);
    case Creator::DropDownList:
      return CreateControl(kDropDownListExStyle, "COMBOBOX", nullptr, kDropDownListStyle,
                           control.X, control.Y, control.Width, control.Height, parent,
                           control.Id);
    case Creator::EditField:
      return CreateControl(kEditFieldExStyle, "EDIT", control.Text, kEditFieldStyle, control.X,
                           control.Y, control.Width, control.Height, parent, control.Id);
  }
  return nullptr;
}

// "5,179": thousands set apart by commas, whatever the user's locale.
std::wstring GroupedNumber(unsigned long long value) {
  std::wstring digits = std::to_wstring(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<size_t>(at), 1, L',');
  }
  return digits;
}

// The status bar: the last event's line, followed by a warning about the label if there is one.
void ShowStatus() {
  const std::string warning = quillbyte::AssemblerNameWarning(Utf8Text(WindowText(LabelNameField)));
  std::wstring text = StatusEvent;
  if (!warning.empty()) text += (text.empty() ? L"Warning: " : L"; warning: ") + WideText(warning);
  SendMessageW(StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Results belong to the run that produced them; a new choice makes them stale.
void EmptyResultLines() {
  for (HWND line : ResultLines) SetWindowTextW(line, L"");
}

// A file chosen in the file dialog or dropped on the window becomes the source: it proposes new
// names, replacing any typed by hand, and the status bar says what will be embedded.
void TakeSource(const std::wstring& path, unsigned leftOut) {
  std::string utf8;
  if (!quillbyte::Utf8FromWide(path, utf8)) {
    MessageBoxW(MainWindow, (L"The name of '" + path + L"' cannot be handled exactly; rename the file.").c_str(),
                L"Quillbyte", MB_OK | MB_ICONERROR);
    return;
  }
  const quillbyte::DerivedNames names = quillbyte::DeriveNames(utf8.c_str());
  SourcePath = utf8;
  SetWindowTextW(LabelNameField, WideText(names.LabelName).c_str());
  SetWindowTextW(ModuleNameField, WideText(names.ModuleName).c_str());
  SendMessageW(ToolBar, TB_ENABLEBUTTON, CMD_TARGET_FOLDER, TRUE);

  StatusEvent = path;
  WIN32_FILE_ATTRIBUTE_DATA facts;
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts)) {
    const unsigned long long size =
        (static_cast<unsigned long long>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
    StatusEvent += L" \u2014 " + GroupedNumber(size) + (size == 1 ? L" byte" : L" bytes");
  }
  if (leftOut == 1) StatusEvent += L"; 1 more dropped file was left out";
  if (leftOut > 1) StatusEvent += L"; " + std::to_wstring(leftOut) + L" more dropped files were left out";
  ShowStatus();
}

// The file-open dialog; the chosen file, or empty.
std::wstring ChooseSourceFile() {
  std::wstring chosen(kPathRoom, L'\0');
  wchar_t startFolder[kPathRoom] = {};
  GetCurrentDirectoryW(kPathRoom, startFolder);
  OPENFILENAMEW dialog;
  ZeroMemory(&dialog, sizeof dialog);
  dialog.lStructSize = kOpenRecordSize;
  dialog.hwndOwner = MainWindow;
  dialog.hInstance = ModuleInstance;
  dialog.lpstrFilter = kSourceFilter;
  dialog.lpstrFile = &chosen[0];
  dialog.nMaxFile = kPathRoom;
  dialog.lpstrInitialDir = startFolder;
  dialog.lpstrTitle = kOpenSourceTitle;
  dialog.Flags = kOpenFlags;
  // A failed dialog (a path too long for the buffer, say) leaves its size, not a path, in the
  // buffer; only a confirmed choice counts.
  const bool confirmed = GetOpenFileNameW(&dialog) != 0;
  // The dialog moves the current directory to wherever the user browsed; the target folder
  // lives in the current directory, so put it back.
  SetCurrentDirectoryW(startFolder);
  if (!confirmed) return std::wstring();
  chosen.resize(wcslen(chosen.c_str()));
  return chosen;
}

// Opens the browser on the current directory, the target chosen last, under our caption.
int CALLBACK FolderBrowserCallback(HWND browser, UINT notification, LPARAM, LPARAM data) {
  if (notification == BFFM_INITIALIZED) {
    wchar_t current[kPathRoom] = {};
    GetCurrentDirectoryW(kPathRoom, current);
    // Sent twice: the first request sometimes leaves the tree expanded only to the drive while
    // it is still filling; the second always reaches the folder.
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(current));
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(current));
    SetWindowTextA(browser, reinterpret_cast<const char*>(data));
  }
  return 0;
}

// The folder browser; the chosen folder, or empty when cancelled.
std::wstring ChooseTargetFolder() {
  BROWSEINFOW browse;
  ZeroMemory(&browse, sizeof browse);
  browse.hwndOwner = MainWindow;
  browse.lpszTitle = kBrowserTitle;
  browse.ulFlags = kBrowseFlags;
  browse.lpfn = FolderBrowserCallback;
  browse.lParam = reinterpret_cast<LPARAM>(kBrowserCaption);
  LPITEMIDLIST items = SHBrowseForFolderW(&browse);
  std::wstring folder;
  if (items != nullptr) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(items, path)) folder = path;
  }
  CoTaskMemFree(items);
  return folder;
}

// CMD_OPEN_SOURCE: a new source proposes new names, replacing any typed by hand.
void OpenSourceCommand() {
  EmptyResultLines();
  const std::wstring path = ChooseSourceFile();
  if (!path.empty()) TakeSource(path, 0);
}

// CMD_TARGET_FOLDER: the folder is kept as the current directory, where the files go.
void TargetFolderCommand() {
  EmptyResultLines();
  const std::wstring folder = ChooseTargetFolder();
  if (folder.empty()) return;
  // Change directory first: the line and the Assemble button must not promise a folder the
  // files cannot be written to.
  if (!SetCurrentDirectoryW(folder.c_str())) {
    const DWORD code = GetLastError();
    ShowError("The folder " + Quoted(folder) + " cannot be used as the target folder: " +
              SystemReason(code) + ".");
    return;
  }
  TargetFolder = folder;
  SetWindowTextW(TargetFolderLine, folder.c_str());
  SendMessageW(ToolBar, TB_ENABLEBUTTON, CMD_ASSEMBLE, TRUE);
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsMissing(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD code = GetLastError();
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Stops an assembly before it starts, with the reason in the status bar and in a box.
void RefuseAssembly(const std::string& sentence) {
  StatusEvent = L"Not assembled: " + WideText(sentence);
  ShowStatus();
  ShowError(sentence + ".");
}

// CMD_ASSEMBLE: the request is taken from the form as it stands at this moment.
void AssembleCommand() {
  // Nothing on the form may vouch for files this run does not write.
  EmptyResultLines();
  if (!TargetFolder.empty() && !IsFolder(TargetFolder)) {
    RefuseAssembly("The target folder " + Quoted(TargetFolder) + " no longer exists");
    return;
  }
  if (IsMissing(WideText(SourcePath))) {
    RefuseAssembly("The source file '" + SourcePath + "' no longer exists");
    return;
  }
  quillbyte::AssemblyRequest request;
  request.SourceFile = SourcePath;
  request.ModuleName = Utf8Text(WindowText(ModuleNameField));
  request.LabelName = Utf8Text(WindowText(LabelNameField));
  const LRESULT selected = SendMessageW(AlignmentList, CB_GETCURSEL, 0, 0);
  if (selected >= 0 && selected < quillbyte::kAlignmentCount) {
    request.AlignmentText = quillbyte::kAlignments[selected].Text;
  }

  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const quillbyte::AssemblyReport report = quillbyte::AssembleModule(request);
  QueryPerformanceCounter(&end);

  // On failure the report's lines are empty: nothing claims a file that was not written.
  SetWindowTextW(ResultLines[0], WideText(report.SizeLine).c_str());
  SetWindowTextW(ResultLines[1], WideText(report.AlignmentLine).c_str());
  SetWindowTextW(ResultLines[2], WideText(report.IncludeLine).c_str());
  SetWindowTextW(ResultLines[3], WideText(report.ModuleLine).c_str());
  if (report.Succeeded) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f",
                  static_cast<double>(end.QuadPart - start.QuadPart) /
                      static_cast<double>(frequency.QuadPart));
    StatusEvent = L"Assembled in " + WideText(seconds) + L" s";
    ShowStatus();
    return;
  }
  StatusEvent = L"Not assembled: " + WideText(report.Failure);
  ShowStatus();
  // The core names the file it could not use; a message that names the source already does not
  // repeat it.
  const std::string quoted = "'" + SourcePath + "'";
  if (report.Failure.find(quoted) != std::string::npos) {
    std::string sentence = report.Failure;
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] -= 'a' - 'A';
    ShowError(sentence + ".");
  } else {
    ShowError("Could not assemble " + quoted + ": " + report.Failure + ".");
  }
}

// CMD_EXIT: the same road as the close box, so closing has one path only.
void ExitCommand() { SendMessageW(MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0); }

// Runs what a command or a drop asks for. The one place where an exception from the form's work
// is caught: the user is told what could not be done, and the window stays.
template <typename Work>
void RunGuarded(const std::string& what, Work work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    ShowError("Could not " + what + ": there is not enough memory.");
  } catch (const std::exception& error) {
    ShowError("Could not " + what + ": " + error.what() + ".");
  }
}

// A dropped file, as the file dialog would have given it.
void TakeDroppedFile(HDROP drop) {
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::wstring first;
  if (count > 0) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    first.assign(length + 1, L'\0');
    first.resize(DragQueryFileW(drop, 0, &first[0], length + 1));
  }
  if (first.empty()) return;
  if (IsFolder(first)) {
    ShowError(Quoted(first) + " is a folder; drop a file.");
    return;
  }
  if (GetFileAttributesW(first.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    ShowError("The dropped file " + Quoted(first) + " cannot be used: " + SystemReason(code) + ".");
    return;
  }
  EmptyResultLines();
  TakeSource(first, count - 1);
}

}  // namespace

// WM_CREATE, after the command bar: every control of the table, then the alignment choices.
void BuildForm(HWND window) {
  for (const FormControl& control : kForm) {
    *control.Handle = CreateFormControl(control, window);
    SendMessageW(*control.Handle, WM_SETFONT,
                 reinterpret_cast<WPARAM>(GetStockObject(control.Font)), TRUE);
  }
  for (const quillbyte::Alignment& alignment : quillbyte::kAlignments) {
    SendMessageA(AlignmentList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(alignment.Text));
  }
  SendMessageW(AlignmentList, CB_SETCURSEL, quillbyte::kDefaultAlignmentIndex, 0);
  TargetFolder.clear();
  StatusEvent.clear();
}

HWND FirstFormControl() { return AlignmentList; }

// WM_COMMAND: the whole wParam must match, so list and field notifications run no command.
LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case CMD_OPEN_SOURCE:
      RunGuarded("open the source file", OpenSourceCommand);
      return 0;
    case CMD_TARGET_FOLDER:
      RunGuarded("choose the target folder", TargetFolderCommand);
      return 0;
    case CMD_ASSEMBLE:
      RunGuarded("assemble '" + SourcePath + "'", AssembleCommand);
      return 0;
    case CMD_ABOUT:
      RunGuarded("show the About box", [] { ShowAboutBox(MainWindow); });
      return 0;
    case CMD_EXIT:
      ExitCommand();
      return 0;
    case MAKEWPARAM(IDC_LABEL_NAME, EN_CHANGE):
      // A label typed by hand is checked as it is typed.
      if (reinterpret_cast<HWND>(lParam) == LabelNameField) ShowStatus();
      break;
  }
  return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
}

// WM_DROPFILES: the first dropped file becomes the source, as if chosen in the file dialog.
LRESULT OnDropFiles(HWND, WPARAM wParam) {
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  RunGuarded("take the dropped file", [drop] { TakeDroppedFile(drop); });
  DragFinish(drop);
  return 0;
}
