// The main window's form (fields, target line, result lines) and the five commands of the tool bar.
#include "form.h"

#include <commctrl.h>
#include <commdlg.h>
#include <process.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "alignment.h"
#include "assembly.h"
#include "dpi.h"
#include "file_io.h"
#include "names.h"
#include "object_format.h"
#include "settings.h"
#include "shell.h"
#include "text.h"

std::string SourcePath;

HWND FieldLabels[4];
HWND TargetKindLabel;
HWND AlignmentList;
HWND TargetKindList;
HWND TargetFolderLine;
HWND ModuleNameField;
HWND LabelNameField;
HWND HeaderBox;
HWND ResultLines[kResultLineCount];

namespace {

// Right-aligned caption in front of a field.
constexpr DWORD kFieldLabelStyle = WS_CHILD | WS_VISIBLE | SS_RIGHT;
// Left-aligned text (SS_LEFT is 0).
constexpr DWORD kTextLineStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;
// A long folder keeps its drive and its last folder, with an ellipsis between. The line takes the
// mouse (SS_NOTIFY) so that its tool tip, the folder whole, shows when the mouse rests on it.
constexpr DWORD kFolderLineStyle = kTextLineStyle | SS_PATHELLIPSIS | SS_NOTIFY;
// A long result ends in an ellipsis rather than in a cut word.
constexpr DWORD kResultLineStyle = kTextLineStyle | SS_ENDELLIPSIS;
// A pick-only list: nothing can be typed into it. Tab stops here.
constexpr DWORD kDropDownListStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | CBS_HASSTRINGS | CBS_DROPDOWNLIST;
constexpr DWORD kAlignmentListExStyle = WS_EX_RIGHT | WS_EX_CLIENTEDGE;
// Scrolls sideways for long names; keeps its selection shown when it loses the focus (the form
// drops the selection itself then, so no field looks active but the one typed in).
constexpr DWORD kEditFieldStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL | ES_NOHIDESEL;
constexpr DWORD kEditFieldExStyle = WS_EX_STATICEDGE;
constexpr DWORD kCheckBoxStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

struct FormControl {
  const wchar_t* Class;
  const wchar_t* Text;  // nullptr: no text
  int Id;
  int X, Y, Width, Height;  // pixels of the client area at 96 dpi
  DWORD Style;
  DWORD ExStyle;
  int Font;  // stock object, scaled for other DPIs
  HWND* Handle;
};

// The form, in the order of creation (which is also the tab order), at pixels of the client area
// (394 pixels wide) at 96 dpi. The target line and the result lines end 10 pixels before its right
// edge, so that the ellipsis of a long text is seen rather than cut off by the frame. The labels
// and the check box leave room beyond their text at 96 dpi: the scaled fonts of other DPIs grow a
// little faster than the DPI, and a label short of room would wrap and be cut.
// One control a line, as a dialog template lays them out.
// clang-format off
const FormControl kForm[] = {
    {L"STATIC", L"Data Alignment", IDC_LABEL_ALIGNMENT, 10, 60, 85, 20, kFieldLabelStyle, 0, ANSI_VAR_FONT, &FieldLabels[0]},
    // 250 and 120 are the heights with the list dropped down.
    {L"COMBOBOX", nullptr, IDC_ALIGNMENT, 110, 55, 60, 250, kDropDownListStyle, kAlignmentListExStyle, ANSI_FIXED_FONT, &AlignmentList},
    {L"STATIC", L"Target", IDC_LABEL_TARGET_KIND, 180, 60, 40, 20, kFieldLabelStyle, 0, ANSI_VAR_FONT, &TargetKindLabel},
    {L"COMBOBOX", nullptr, IDC_TARGET_KIND, 230, 55, 154, 120, kDropDownListStyle, WS_EX_CLIENTEDGE, ANSI_VAR_FONT, &TargetKindList},
    {L"STATIC", L"Target Folder", IDC_LABEL_TARGET, 10, 90, 85, 20, kFieldLabelStyle, 0, ANSI_VAR_FONT, &FieldLabels[1]},
    {L"STATIC", L"No Target Set", IDC_TARGET_FOLDER, 110, 90, 274, 20, kFolderLineStyle, 0, ANSI_VAR_FONT, &TargetFolderLine},
    {L"STATIC", L"Module Name", IDC_LABEL_MODULE, 10, 120, 85, 20, kFieldLabelStyle, 0, ANSI_VAR_FONT, &FieldLabels[2]},
    {L"EDIT", nullptr, IDC_MODULE_NAME, 110, 118, 196, 18, kEditFieldStyle, kEditFieldExStyle, ANSI_FIXED_FONT, &ModuleNameField},
    {L"STATIC", L"Label Name", IDC_LABEL_LABEL, 10, 145, 85, 20, kFieldLabelStyle, 0, ANSI_VAR_FONT, &FieldLabels[3]},
    {L"EDIT", nullptr, IDC_LABEL_NAME, 110, 143, 196, 18, kEditFieldStyle, kEditFieldExStyle, ANSI_FIXED_FONT, &LabelNameField},
    {L"BUTTON", L"C header", IDC_C_HEADER, 314, 143, 70, 18, kCheckBoxStyle, 0, ANSI_VAR_FONT, &HeaderBox},
    {L"STATIC", L"-", IDC_RESULT_SIZE, 30, 180, 354, 20, kResultLineStyle, 0, ANSI_VAR_FONT, &ResultLines[0]},
    {L"STATIC", L"-", IDC_RESULT_ALIGNMENT, 30, 200, 354, 20, kResultLineStyle, 0, ANSI_VAR_FONT, &ResultLines[1]},
    {L"STATIC", L"-", IDC_RESULT_INCLUDE, 30, 220, 354, 20, kResultLineStyle, 0, ANSI_VAR_FONT, &ResultLines[2]},
    {L"STATIC", L"-", IDC_RESULT_MODULE, 30, 240, 354, 20, kResultLineStyle, 0, ANSI_VAR_FONT, &ResultLines[3]},
    // Used only when a run writes three files.
    {L"STATIC", L"", IDC_RESULT_FIFTH, 30, 260, 354, 20, kResultLineStyle, 0, ANSI_VAR_FONT, &ResultLines[4]},
};
// clang-format on

// The machines the window writes for: the targets the target list gives a name in the window, in
// its order, the default first. The list says too where a MASM include is written besides the
// module.
const std::vector<const quillbyte::TargetInfo*>& OfferedTargets() {
  static const std::vector<const quillbyte::TargetInfo*> offered = [] {
    std::vector<const quillbyte::TargetInfo*> shown;
    int count = 0;
    const quillbyte::TargetInfo* targets = quillbyte::Targets(count);
    for (int i = 0; i < count; ++i) {
      if (targets[i].Shown != nullptr) shown.push_back(&targets[i]);
    }
    return shown;
  }();
  return offered;
}

// One pair, "All files" / "*.*"; the literal's own terminator is the list's closing zero.
constexpr wchar_t kSourceFilter[] = L"All files\0*.*\0";
constexpr wchar_t kOpenSourceTitle[] = L"Open Source File";
constexpr wchar_t kBrowserCaption[] = L"Select Target Folder";
constexpr wchar_t kBrowserTitle[] = L"This is where the OBJ module will be written.";
constexpr wchar_t kErrorCaption[] = L"Quillbyte";

constexpr DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES;
// Only real folders, nothing below the domain level, an edit box, the resizable browser.
constexpr UINT kBrowseFlags =
    BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;

// The record without the members later versions of the platform appended, as the headers size
// it for this build's pointer width.
const DWORD kOpenRecordSize = OPENFILENAME_SIZE_VERSION_400W;

// Room for the file dialog's answer: paths longer than the classic 260 characters included.
constexpr DWORD kPathRoom = 4096;

// The folder the files go to, as the target line shows it; empty until one is chosen.
std::wstring TargetFolder;
// The folder the file dialog opens in: that of the source chosen last; empty until one is.
std::wstring SourceFolder;

// The status bar's line about the last event (source chosen, assembly run), before any advice
// about the label: a path that may be shortened, and the rest.
struct StatusEvent {
  std::wstring Path;
  std::wstring Rest;
};
StatusEvent LastEvent;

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
  MessageBoxW(MainWindow, WideText(sentence).c_str(), kErrorCaption, MB_OK | MB_ICONERROR);
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], length + 1)));
  return text;
}

HWND CreateFormControl(const FormControl& control, HWND parent) {
  return CreateWindowExW(
      control.ExStyle, control.Class, control.Text, control.Style, Scaled(control.X),
      Scaled(control.Y), Scaled(control.Width), Scaled(control.Height), parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.Id)), ModuleInstance, nullptr);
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

// The folder part of a full path, without its last separator.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// --------------------------------------------------------------------- the form's choices ----

int ChosenIndex(HWND list, int count, int fallback) {
  const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
  return (selected >= 0 && selected < count) ? static_cast<int>(selected) : fallback;
}

const quillbyte::TargetInfo& ChosenTarget() {
  const std::vector<const quillbyte::TargetInfo*>& offered = OfferedTargets();
  if (offered.empty()) return quillbyte::DefaultTarget();
  return *offered[ChosenIndex(TargetKindList, static_cast<int>(offered.size()), 0)];
}

bool HeaderChosen() { return SendMessageW(HeaderBox, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// ----------------------------------------------------------------------------- status bar ----

// What the status bar says about the label: short enough for the bar, and the whole advice for
// its tool tip. Both empty when the label is fine for every file the run writes.
struct LabelAdvice {
  std::wstring Short;
  std::wstring Full;
};

// The fault in brief, for the bar: the character, or the reason in a few words.
std::wstring BriefReason(const quillbyte::NameFault& fault) {
  switch (fault.What) {
    case quillbyte::NameFault::Kind::Holds:
      return WideText(fault.Character);
    case quillbyte::NameFault::Kind::ReservedWord:
      return L"reserved word";
    case quillbyte::NameFault::Kind::Keyword:
      return L"keyword";
    default:
      return WideText(quillbyte::NameProblemText(fault));
  }
}

// What to type instead of a label MASM-syntax assemblers refuse.
std::wstring AssemblerNameTodo(const quillbyte::NameFault& fault, const std::string& label) {
  const std::wstring shownLabel = WideText(label);
  switch (fault.What) {
    case quillbyte::NameFault::Kind::Holds:
      return L"Type a label of letters A to Z, digits and '_' only, for example '" +
             WideText(quillbyte::CNameFor(label)) + L"'.";
    case quillbyte::NameFault::Kind::StartsWithDigit:
      return L"Type a label that starts with a letter or '_', for example '_" + shownLabel + L"'.";
    case quillbyte::NameFault::Kind::TooLong:
      return L"Type a shorter label.";
    default:
      return L"Type another label, for example '" + shownLabel + L"_data'.";
  }
}

// The advice about the label for the files the form's choices write: an empty label first, then a
// C header that could not declare it (the run would be refused), then names that may clash in C,
// then a MASM include that assemblers would not take. The tool tip says what to type instead.
LabelAdvice AdviceFor(const std::string& label) {
  LabelAdvice advice;
  bool blank = true;
  for (char c : label) blank = blank && (c == ' ' || c == '\t');
  if (blank) {
    advice.Short = L"No label: type one (see tool tip)";
    advice.Full =
        L"The label is empty: type the name your program will use for the data, "
        L"for example my_data.";
    return advice;
  }
  const std::wstring shownLabel = WideText(label);
  if (HeaderChosen()) {
    const quillbyte::NameFault fault = quillbyte::CNameFault(label);
    if (fault) {
      advice.Short = L"Label is no C name: " + BriefReason(fault) + L" (see tool tip)";
      advice.Full = L"The label '" + shownLabel + L"' " +
                    WideText(quillbyte::NameProblemText(fault)) +
                    L", so the C header cannot declare it. Type a label that is a C name, for "
                    L"example '" +
                    WideText(quillbyte::CNameFor(label)) + L"', or clear C header.";
      return advice;
    }
    const std::string warning = quillbyte::CNameWarning(label);
    if (!warning.empty()) {
      advice.Short = L"Label may clash in C (see tool tip)";
      advice.Full = L"Warning: " + WideText(warning) + L".";
      return advice;
    }
  }
  const quillbyte::TargetInfo& target = ChosenTarget();
  if (!target.MasmIncludeByDefault) return advice;
  // The reserved words of the target's assemblers: x64 has registers i386 has not.
  const quillbyte::NameFault fault = quillbyte::AssemblerNameFault(label, target.Masm);
  if (!fault) return advice;
  advice.Short = L"Label is no MASM name: " + BriefReason(fault) + L" (see tool tip)";
  advice.Full = L"Warning: the label '" + shownLabel + L"' " +
                WideText(quillbyte::NameProblemText(fault)) +
                L": MASM-syntax assemblers will not take the include file. " +
                AssemblerNameTodo(fault, label) + L" The module itself is written as it stands.";
  return advice;
}

// The status bar: the last event's line, followed by advice about the label if there is any
// (once a source has proposed one or one is typed by hand: only an empty form needs no advice).
void ShowStatusLine() {
  const std::wstring label = WindowText(LabelNameField);
  const LabelAdvice advice =
      (SourcePath.empty() && label.empty()) ? LabelAdvice() : AdviceFor(Utf8Text(label));
  StatusMessage message;
  message.Path = LastEvent.Path;
  message.Rest = LastEvent.Rest;
  message.Advice = advice.Short;
  message.Full = LastEvent.Path + LastEvent.Rest;
  if (!advice.Full.empty()) message.Full += (message.Full.empty() ? L"" : L"\r\n") + advice.Full;
  ShowStatus(message);
}

// Results belong to the run that produced them; a new choice makes them stale.
void EmptyResultLines() {
  for (HWND line : ResultLines) SetWindowTextW(line, L"");
}

// "5,179": thousands set apart by commas, whatever the user's locale.
std::wstring GroupedNumber(unsigned long long value) {
  std::wstring digits = std::to_wstring(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<size_t>(at), 1, L',');
  }
  return digits;
}

// -------------------------------------------------------------------------------- sources ----

// What a drop left out besides the item it took, for the status bar: "; 2 more dropped files were
// left out" (folders, or items when both kinds were left out); empty when nothing was.
std::wstring LeftOutNote(unsigned files, unsigned folders) {
  const unsigned count = files + folders;
  if (count == 0) return std::wstring();
  const wchar_t* kind = folders == 0 ? L"file" : files == 0 ? L"folder" : L"item";
  return L"; " + std::to_wstring(count) + L" more dropped " + kind +
         (count == 1 ? L" was left out" : L"s were left out");
}

// A file chosen in the file dialog or dropped on the window becomes the source: it proposes new
// names, replacing any typed by hand, and the status bar says what will be embedded, then the
// note (what a drop left out).
void TakeSource(const std::wstring& path, const std::wstring& note) {
  std::string utf8;
  if (!quillbyte::Utf8FromWide(path, utf8)) {
    MessageBoxW(
        MainWindow,
        (L"The name of '" + path + L"' cannot be handled exactly; rename the file.").c_str(),
        kErrorCaption, MB_OK | MB_ICONERROR);
    return;
  }
  const quillbyte::DerivedNames names = quillbyte::DeriveNames(utf8.c_str());
  SourcePath = utf8;
  SourceFolder = FolderOf(path);
  settings::WriteText(settings::kSourceFolder, SourceFolder);
  SetWindowTextW(LabelNameField, WideText(names.LabelName).c_str());
  SetWindowTextW(ModuleNameField, WideText(names.ModuleName).c_str());
  SendMessageW(ToolBar, TB_ENABLEBUTTON, CMD_TARGET_FOLDER, TRUE);
  // A target folder kept from an earlier start is ready to take the files at once.
  if (!TargetFolder.empty()) SendMessageW(ToolBar, TB_ENABLEBUTTON, CMD_ASSEMBLE, TRUE);

  LastEvent.Path = path;
  LastEvent.Rest.clear();
  WIN32_FILE_ATTRIBUTE_DATA facts;
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts)) {
    const unsigned long long size =
        (static_cast<unsigned long long>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
    LastEvent.Rest += L" \u2014 " + GroupedNumber(size) + (size == 1 ? L" byte" : L" bytes");
  }
  LastEvent.Rest += note;
  ShowStatusLine();
}

// The file-open dialog, opened in the folder of the source chosen last; the chosen file, or empty.
std::wstring ChooseSourceFile() {
  std::wstring chosen(kPathRoom, L'\0');
  wchar_t current[kPathRoom] = {};
  GetCurrentDirectoryW(kPathRoom, current);
  const std::wstring startFolder = IsFolder(SourceFolder) ? SourceFolder : current;
  OPENFILENAMEW dialog;
  ZeroMemory(&dialog, sizeof dialog);
  dialog.lStructSize = kOpenRecordSize;
  dialog.hwndOwner = MainWindow;
  dialog.hInstance = ModuleInstance;
  dialog.lpstrFilter = kSourceFilter;
  dialog.lpstrFile = &chosen[0];
  dialog.nMaxFile = kPathRoom;
  dialog.lpstrInitialDir = startFolder.c_str();
  dialog.lpstrTitle = kOpenSourceTitle;
  dialog.Flags = kOpenFlags;
  // A failed dialog (a path too long for the buffer, say) leaves its size, not a path, in the
  // buffer; only a confirmed choice counts.
  const bool confirmed = GetOpenFileNameW(&dialog) != 0;
  // The dialog moves the current directory to wherever the user browsed; the target folder
  // lives in the current directory, so put it back.
  SetCurrentDirectoryW(current);
  if (!confirmed) return std::wstring();
  chosen.resize(wcslen(chosen.c_str()));
  return chosen;
}

// ------------------------------------------------------------------------- target folder ----

// Opens the browser on the current directory, the target chosen last, under our caption.
int CALLBACK FolderBrowserCallback(HWND browser, UINT notification, LPARAM, LPARAM data) {
  if (notification == BFFM_INITIALIZED) {
    wchar_t current[kPathRoom] = {};
    GetCurrentDirectoryW(kPathRoom, current);
    // Sent twice for Wine's browser: there the first request sometimes (about 1 run in 12)
    // leaves the tree expanded only to the drive while it is still filling, and the second
    // always reaches the folder. On Windows the second request selects the same folder again.
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(current));
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(current));
    SetWindowTextW(browser, reinterpret_cast<const wchar_t*>(data));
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
    // The shell's answer is as long as the path: a folder deeper than the classic 260
    // characters comes back whole, as the rest of the program takes it.
    wchar_t* path = nullptr;
    if (SUCCEEDED(SHGetNameFromIDList(items, SIGDN_FILESYSPATH, &path))) folder = path;
    CoTaskMemFree(path);
  }
  CoTaskMemFree(items);
  return folder;
}

// The window's tool tip knows the target line as a tool of its own; its text is the folder whole
// (empty, so nothing shows, while none is chosen).
TTTOOLINFOW FolderTool(const std::wstring& text) {
  TTTOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(TargetFolderLine);
  tool.uId = reinterpret_cast<UINT_PTR>(TargetFolderLine);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  return tool;
}

// The folder becomes the target: the current directory, where the files go, and the target line,
// which may show it shortened; its tool tip shows it whole.
// False, with the directory unchanged, when the folder cannot be entered.
bool UseTargetFolder(const std::wstring& folder) {
  if (!SetCurrentDirectoryW(folder.c_str())) return false;
  TargetFolder = folder;
  SetWindowTextW(TargetFolderLine, folder.c_str());
  TTTOOLINFOW tool = FolderTool(folder);
  SendMessageW(StatusTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  return true;
}

// ------------------------------------------------------------------------------ commands ----

// CMD_OPEN_SOURCE: a new source proposes new names, replacing any typed by hand.
void OpenSourceCommand() {
  EmptyResultLines();
  const std::wstring path = ChooseSourceFile();
  if (!path.empty()) TakeSource(path, std::wstring());
}

// CMD_TARGET_FOLDER: the folder is kept as the current directory, where the files go.
void TargetFolderCommand() {
  EmptyResultLines();
  const std::wstring folder = ChooseTargetFolder();
  if (folder.empty()) return;
  // Change directory first: the line and the Assemble button must not promise a folder the
  // files cannot be written to.
  if (!UseTargetFolder(folder)) {
    const DWORD code = GetLastError();
    ShowError("The folder " + Quoted(folder) +
              " cannot be used as the target folder: " + SystemReason(code) + ".");
    return;
  }
  settings::WriteText(settings::kTargetFolder, folder);
  // A folder may have been chosen for a bundle, before any source.
  if (!SourcePath.empty()) SendMessageW(ToolBar, TB_ENABLEBUTTON, CMD_ASSEMBLE, TRUE);
}

// The words for a run in messages: the form's source assembled, or a dropped folder bundled.
struct RunWords {
  const char* Verb;       // "Could not assemble 'x': ..."
  const wchar_t* Failed;  // the status bar's start after a failure
};
const RunWords kAssembling = {"assemble", L"Not assembled: "};
const RunWords kBundling = {"bundle", L"Not bundled: "};

// Stops a run before it starts, with the reason in the status bar and in a box.
void RefuseRun(const RunWords& words, const std::string& sentence) {
  LastEvent = {L"", words.Failed + WideText(sentence)};
  ShowStatusLine();
  ShowError(sentence + ".");
}

// The first step of a run: the target folder must still be there. False, with the reason shown,
// when it is gone.
bool TargetFolderStillThere(const RunWords& words) {
  if (!TargetFolder.empty() && !IsFolder(TargetFolder)) {
    RefuseRun(words, "The target folder " + Quoted(TargetFolder) + " no longer exists");
    return false;
  }
  return true;
}

// The first step of an assembly: the folder and the source the form names must still be there.
// False, with the reason shown, when one is gone.
bool PlacesStillThere() {
  if (!TargetFolderStillThere(kAssembling)) return false;
  if (IsMissing(WideText(SourcePath))) {
    RefuseRun(kAssembling, "The source file '" + SourcePath + "' no longer exists");
    return false;
  }
  return true;
}

std::string ChosenAlignmentText() {
  return quillbyte::kAlignments[ChosenIndex(AlignmentList, quillbyte::kAlignmentCount,
                                            quillbyte::kDefaultAlignmentIndex)]
      .Text;
}

// The request, from the form as it stands at this moment: for its source, or for a bundle (given
// its name) of the dropped folder at path, which takes only the form's target and alignment.
quillbyte::AssemblyRequest RequestFromForm(const std::string& bundleName = std::string(),
                                           const std::string& path = std::string()) {
  quillbyte::AssemblyRequest request;
  request.AlignmentText = ChosenAlignmentText();
  request.TargetName = ChosenTarget().Name;
  if (!path.empty()) {
    quillbyte::BundleOptions& bundle = request.Bundle.emplace();
    bundle.BundleName = bundleName;
    bundle.Sources.push_back({path, ""});
    return request;
  }
  request.SourceFile = SourcePath;
  request.ModuleName = Utf8Text(WindowText(ModuleNameField));
  request.LabelName = Utf8Text(WindowText(LabelNameField));
  if (HeaderChosen() && !request.ModuleName.empty()) {
    request.HeaderName = quillbyte::HeaderFileNameFor(request.ModuleName);
  }
  return request;
}

// ---------------------------------------------------------------------------- long runs ----

// A run (an assembly or a bundle) may take minutes: it goes on a thread of its own, and the
// window keeps answering. The form, the commands that change it and the drop target are locked
// meanwhile; the status bar and the taskbar button show how far it has come; Escape (or closing
// the window) stops it, and the core then leaves every file as it was. What the run reports is
// shown on the window thread once it is over.
struct Job {
  const RunWords* Words = nullptr;
  std::string What;     // for an exception's message: "assemble 'x'", "take what was dropped"
  std::string Subject;  // the source or the dropped folder (UTF-8), as failures name it
  std::wstring Folder;  // the dropped folder; empty for an assembly
  std::wstring Note;    // what a drop left out
  quillbyte::AssemblyRequest Request;
  HWND Window = nullptr;  // told when the run is over
  HANDLE Thread = nullptr;
  std::atomic<bool> Stop{false};
  // The progress, as the run last told it; read by the window's timer.
  std::atomic<uint64_t> FilesDone{0}, FilesTotal{0}, BytesDone{0}, SourceDone{0}, SourceSize{0};
  // Written by the run's thread before it says it is over.
  quillbyte::AssemblyReport Report;
  std::string Thrown;  // what an exception said, if one ended the run
  std::wstring Seconds;
};

std::unique_ptr<Job> CurrentJob;
// The window was asked to close while a run went on: it closes once the run has stopped.
bool CloseWhenStopped = false;
// The taskbar button's progress, where the system has it; asked for once.
ITaskbarList3* Taskbar = nullptr;
bool TaskbarAsked = false;
// The form's input controls and the commands that would change what a run reads or writes.
HWND* const kLockedControls[] = {&AlignmentList, &TargetKindList, &ModuleNameField, &LabelNameField,
                                 &HeaderBox};
constexpr int kLockedCommands[] = {CMD_OPEN_SOURCE, CMD_TARGET_FOLDER, CMD_ASSEMBLE};
bool CommandWasEnabled[sizeof kLockedCommands / sizeof kLockedCommands[0]];
HWND FocusBeforeJob = nullptr;

// The seconds since start as the status bar shows them ("0.02").
std::wstring SecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER frequency, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&end);
  char shown[32];
  std::snprintf(
      shown, sizeof shown, "%.2f",
      static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
  return WideText(shown);
}

unsigned __stdcall RunJob(void* parameter) {
  Job& job = *static_cast<Job*>(parameter);
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  quillbyte::RunControl control;
  control.Stop = &job.Stop;
  control.Progress = [&job](const quillbyte::RunProgress& progress) {
    job.FilesDone.store(progress.FilesDone, std::memory_order_relaxed);
    job.FilesTotal.store(progress.FilesTotal, std::memory_order_relaxed);
    job.BytesDone.store(progress.BytesDone, std::memory_order_relaxed);
    job.SourceDone.store(progress.SourceDone, std::memory_order_relaxed);
    job.SourceSize.store(progress.SourceSize, std::memory_order_relaxed);
  };
  try {
    job.Report = quillbyte::Assemble(job.Request, &control);
  } catch (const std::bad_alloc&) {
    job.Thrown = "there is not enough memory";
  } catch (const std::exception& error) {
    job.Thrown = error.what();
  }
  job.Seconds = SecondsSince(start);
  PostMessageW(job.Window, WM_JOB_OVER, 0, 0);
  return 0;
}

quillbyte::RunProgress ProgressOf(const Job& job) {
  quillbyte::RunProgress progress;
  progress.FilesDone = job.FilesDone.load(std::memory_order_relaxed);
  progress.FilesTotal = job.FilesTotal.load(std::memory_order_relaxed);
  progress.BytesDone = job.BytesDone.load(std::memory_order_relaxed);
  progress.SourceDone = job.SourceDone.load(std::memory_order_relaxed);
  progress.SourceSize = job.SourceSize.load(std::memory_order_relaxed);
  return progress;
}

// The status bar while the run goes on: what it does, how far it has come, how to stop it.
void ShowJobProgress(const Job& job) {
  const quillbyte::RunProgress progress = ProgressOf(job);
  std::wstring rest = WideText(quillbyte::ProgressText(progress));
  if (job.Stop.load()) {
    rest += L"; stopping";
  } else {
    rest += L"; Esc stops";
  }
  if (job.Request.Bundle) {
    LastEvent = {job.Folder, L" \u2014 bundling, " + rest + job.Note};
  } else {
    LastEvent = {L"", L"Assembling, " + rest};
  }
  ShowStatusLine();
  if (Taskbar != nullptr) {
    Taskbar->SetProgressState(MainWindow,
                              progress.FilesTotal == 0 ? TBPF_INDETERMINATE : TBPF_NORMAL);
    if (progress.FilesTotal != 0) {
      Taskbar->SetProgressValue(MainWindow, quillbyte::ProgressPermille(progress), 1000);
    }
  }
}

// Locks (or unlocks) what would change the run's inputs or start another run. The focus waits on
// the window itself, where Escape reaches it, and goes back where it was.
void LockForm(bool locked) {
  if (locked) {
    const HWND focus = GetFocus();
    FocusBeforeJob = focus != nullptr && IsChild(MainWindow, focus) ? focus : nullptr;
    SetFocus(MainWindow);
  }
  for (HWND* control : kLockedControls) EnableWindow(*control, locked ? FALSE : TRUE);
  for (size_t i = 0; i < sizeof kLockedCommands / sizeof kLockedCommands[0]; ++i) {
    if (locked) {
      CommandWasEnabled[i] = SendMessageW(ToolBar, TB_ISBUTTONENABLED, kLockedCommands[i], 0) != 0;
    }
    SendMessageW(ToolBar, TB_ENABLEBUTTON, kLockedCommands[i],
                 !locked && CommandWasEnabled[i] ? TRUE : FALSE);
  }
  DragAcceptFiles(MainWindow, locked ? FALSE : TRUE);
  if (!locked && GetFocus() == MainWindow) {
    SetFocus(FocusBeforeJob != nullptr && IsWindow(FocusBeforeJob) ? FocusBeforeJob
                                                                   : FirstFormControl());
  }
}

// Starts the run on its own thread; when no thread can be made, says why and runs nothing.
void StartJob(std::unique_ptr<Job> job) {
  job->Window = MainWindow;
  if (!TaskbarAsked) {
    TaskbarAsked = true;
    void* taskbar = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskbarList3, &taskbar))) {
      Taskbar = static_cast<ITaskbarList3*>(taskbar);
      if (FAILED(Taskbar->HrInit())) {
        Taskbar->Release();
        Taskbar = nullptr;
      }
    }
  }
  // Through the C runtime: the run uses it (memory, formatting), and its threads start here.
  job->Thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunJob, job.get(), 0, nullptr));
  if (job->Thread == nullptr) {
    const DWORD code = GetLastError();
    ShowError("Could not " + job->What + ": " + SystemReason(code) + ".");
    return;
  }
  CurrentJob = std::move(job);
  LockForm(true);
  // The timer, not the run, draws the progress: messages the run posted would come before
  // painting and input, and a busy run would starve both.
  SetTimer(MainWindow, kProgressTimer, 100, nullptr);
  ShowJobProgress(*CurrentJob);
}

// The result lines: the size, the alignment, one line per file written. On failure the report
// has no lines, so nothing claims a file that was not written.
void ShowResultLines(const quillbyte::AssemblyReport& report) {
  for (int i = 0; i < kResultLineCount; ++i) {
    const size_t at = static_cast<size_t>(i);
    SetWindowTextW(ResultLines[i],
                   at < report.Lines.size() ? WideText(report.Lines[at]).c_str() : L"");
  }
}

// A failed run: the reason in the status bar and, in whole sentences, in a box.
void ReportFailure(const RunWords& words, const std::string& subject,
                   const quillbyte::AssemblyReport& report) {
  LastEvent = {L"", words.Failed + WideText(report.Failure)};
  ShowStatusLine();
  ShowError(FailureSentence(words.Verb, subject, report));
}

}  // namespace

std::string FailureSentence(const std::string& verb, const std::string& subject,
                            const quillbyte::AssemblyReport& report) {
  const std::vector<std::string>& named = report.FailureNames;
  if (std::find(named.begin(), named.end(), subject) != named.end()) {
    std::string sentence = report.Failure;
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] -= 'a' - 'A';
    return sentence + ".";
  }
  return "Could not " + verb + " '" + subject + "': " + report.Failure + ".";
}

std::wstring WarningNote(const std::vector<quillbyte::Warning>& warnings) {
  std::wstring note;
  for (const quillbyte::Warning& warning : warnings) {
    switch (warning.What) {
      // The bar's advice about the label says these as long as the label stands.
      case quillbyte::Warning::Kind::LabelNotAssemblerName:
      case quillbyte::Warning::Kind::LabelMayClashInC:
        break;
      case quillbyte::Warning::Kind::DepfileMisread:
        note += L"; warning: " + WideText(quillbyte::WarningText(warning));
        break;
    }
  }
  return note;
}

namespace {

// The run is over: the form comes back, and its report is shown as the run's own would be.
void FinishJob() {
  std::unique_ptr<Job> job = std::move(CurrentJob);
  WaitForSingleObject(job->Thread, INFINITE);
  CloseHandle(job->Thread);
  KillTimer(MainWindow, kProgressTimer);
  if (Taskbar != nullptr) Taskbar->SetProgressState(MainWindow, TBPF_NOPROGRESS);
  LockForm(false);
  const quillbyte::AssemblyReport& report = job->Report;
  const RunWords& words = *job->Words;
  if (!job->Thrown.empty()) {
    LastEvent = {L"", words.Failed + WideText(job->Thrown)};
    ShowStatusLine();
    if (!CloseWhenStopped) ShowError("Could not " + job->What + ": " + job->Thrown + ".");
    return;
  }
  ShowResultLines(report);
  if (report.Stopped) {
    // Asked for: no box, only the status bar's word that nothing was written.
    if (job->Request.Bundle) {
      LastEvent = {job->Folder, L" \u2014 not bundled: stopped; nothing was changed" + job->Note};
    } else {
      LastEvent = {L"", words.Failed + std::wstring(L"stopped; nothing was changed")};
    }
    ShowStatusLine();
    return;
  }
  if (!report.Succeeded) {
    // A window on its way out shows no box.
    if (CloseWhenStopped) return;
    ReportFailure(words, job->Subject, report);
    return;
  }
  if (job->Request.Bundle) {
    LastEvent = {job->Folder, L" \u2014 bundled in " + job->Seconds + L" s" + job->Note +
                                  WarningNote(report.Warnings)};
  } else {
    LastEvent = {L"", L"Assembled in " + job->Seconds + L" s" + WarningNote(report.Warnings)};
  }
  ShowStatusLine();
}

// CMD_ASSEMBLE: check, gather, run (on its own thread), report when it is over.
void AssembleCommand() {
  // Nothing on the form may vouch for files this run does not write.
  EmptyResultLines();
  if (!PlacesStillThere()) return;
  auto job = std::make_unique<Job>();
  job->Words = &kAssembling;
  job->What = "assemble '" + SourcePath + "'";
  job->Subject = SourcePath;
  job->Request = RequestFromForm();
  StartJob(std::move(job));
}

// The bundle's name for a dropped folder: the folder's own name made a C name ("my assets" ->
// my_assets, "3d" -> _3d, "int" -> int_), and one that the standard library or the bundle
// header takes ("time", "string") gets '_' after it as a keyword does. Empty for the root of
// a drive, which has none.
std::string BundleNameFor(const std::wstring& folder) {
  std::wstring path = folder;
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (name.empty() || name.back() == L':') return std::string();
  std::string bundle = quillbyte::CNameFor(Utf8Text(name));
  if (!quillbyte::BundleNameProblem(bundle).empty()) bundle += '_';
  return bundle;
}

// A dropped folder becomes a bundle of every file below it, written at once into the target
// folder for the form's target and alignment: NAME.obj and NAME.h, reported in the result lines.
// The form keeps its source and names. Without a target folder nothing is written: the status
// bar asks for one (short enough to fit beside the path), and the folder is dropped again once it
// is chosen.
void BundleFolder(const std::wstring& folder, const std::wstring& note) {
  std::string path;
  if (!quillbyte::Utf8FromWide(folder, path)) {
    ShowError("The name of " + Quoted(folder) + " cannot be handled exactly; rename the folder.");
    return;
  }
  const std::string name = BundleNameFor(folder);
  if (name.empty()) {
    ShowError(Quoted(folder) + " is a whole drive; drop a folder on it.");
    return;
  }
  EmptyResultLines();
  SendMessageW(ToolBar, TB_ENABLEBUTTON, CMD_TARGET_FOLDER, TRUE);
  if (TargetFolder.empty()) {
    LastEvent = {folder, L" \u2014 not bundled: choose a target folder first (Ctrl+T)" + note};
    ShowStatusLine();
    return;
  }
  if (!TargetFolderStillThere(kBundling)) return;
  auto job = std::make_unique<Job>();
  job->Words = &kBundling;
  job->What = "take what was dropped";
  job->Subject = path;
  job->Folder = folder;
  job->Note = note;
  job->Request = RequestFromForm(name, path);
  StartJob(std::move(job));
}

}  // namespace

bool JobRunning() { return CurrentJob != nullptr; }

void StopJob() {
  if (CurrentJob == nullptr) return;
  CurrentJob->Stop.store(true);
  ShowJobProgress(*CurrentJob);
}

bool CloseWhenJobStops() {
  if (CurrentJob == nullptr) return false;
  CloseWhenStopped = true;
  StopJob();
  return true;
}

void OnJobTimer() {
  if (CurrentJob != nullptr) ShowJobProgress(*CurrentJob);
}

void OnJobOver() {
  if (CurrentJob == nullptr) return;
  FinishJob();
  if (CloseWhenStopped) {
    CloseWhenStopped = false;
    DestroyWindow(MainWindow);
  }
}

void EndJob() {
  if (CurrentJob != nullptr) {
    CurrentJob->Stop.store(true);
    WaitForSingleObject(CurrentJob->Thread, INFINITE);
    CloseHandle(CurrentJob->Thread);
    CurrentJob.reset();
    KillTimer(MainWindow, kProgressTimer);
  }
  CloseWhenStopped = false;
  if (Taskbar != nullptr) {
    Taskbar->Release();
    Taskbar = nullptr;
  }
  TaskbarAsked = false;
}

namespace {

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

// The path of a dropped item.
std::wstring DroppedPath(HDROP drop, UINT i) {
  const UINT length = DragQueryFileW(drop, i, nullptr, 0);
  std::wstring path(length + 1, L'\0');
  path.resize(DragQueryFileW(drop, i, &path[0], length + 1));
  return path;
}

// What was dropped: the first item is taken, a file as the source (as the file dialog would have
// given it), a folder as a bundle; the rest are left out, and counted in the status bar.
void TakeDrop(HDROP drop) {
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  if (count == 0) return;
  const std::wstring first = DroppedPath(drop, 0);
  if (first.empty()) return;
  unsigned files = 0;
  unsigned folders = 0;
  for (UINT i = 1; i < count; ++i) ++(IsFolder(DroppedPath(drop, i)) ? folders : files);
  const std::wstring note = LeftOutNote(files, folders);
  if (IsFolder(first)) {
    BundleFolder(first, note);
    return;
  }
  if (GetFileAttributesW(first.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    ShowError("The dropped file " + Quoted(first) + " cannot be used: " + SystemReason(code) + ".");
    return;
  }
  EmptyResultLines();
  TakeSource(first, note);
}

// ------------------------------------------------------------------------- kept choices ----

// The choices kept from the last start; each one that is missing or damaged leaves the form as
// it starts without it.
void TakeKeptChoices() {
  DWORD number = 0;
  if (settings::ReadNumber(settings::kAlignment, number)) {
    for (int i = 0; i < quillbyte::kAlignmentCount; ++i) {
      if (quillbyte::kAlignments[i].Bytes == number)
        SendMessageW(AlignmentList, CB_SETCURSEL, i, 0);
    }
  }
  std::wstring text;
  if (settings::ReadText(settings::kTarget, text)) {
    const std::vector<const quillbyte::TargetInfo*>& offered = OfferedTargets();
    for (size_t i = 0; i < offered.size(); ++i) {
      if (WideText(offered[i]->Name) == text) SendMessageW(TargetKindList, CB_SETCURSEL, i, 0);
    }
  }
  if (settings::ReadNumber(settings::kCHeader, number) && number <= 1) {
    SendMessageW(HeaderBox, BM_SETCHECK, number == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  if (settings::ReadText(settings::kSourceFolder, text) && IsFolder(text)) SourceFolder = text;
  // A kept target folder counts only while it can still take the files.
  if (settings::ReadText(settings::kTargetFolder, text) && IsFolder(text)) UseTargetFolder(text);
}

// A list or the check box changed: keep the choice for the next start.
void KeepChoice(int id) {
  switch (id) {
    case IDC_ALIGNMENT:
      settings::WriteNumber(
          settings::kAlignment,
          quillbyte::kAlignments[ChosenIndex(AlignmentList, quillbyte::kAlignmentCount,
                                             quillbyte::kDefaultAlignmentIndex)]
              .Bytes);
      break;
    case IDC_TARGET_KIND:
      settings::WriteText(settings::kTarget, WideText(ChosenTarget().Name));
      break;
    case IDC_C_HEADER:
      settings::WriteNumber(settings::kCHeader, HeaderChosen() ? 1 : 0);
      break;
  }
}

// The target list shows each choice whole when it is dropped down.
void FitTargetListWidth() {
  HDC dc = GetDC(TargetKindList);
  HGDIOBJ kept =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(TargetKindList, WM_GETFONT, 0, 0)));
  int widest = 0;
  const int count = static_cast<int>(SendMessageW(TargetKindList, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t item[128] = {};
    if (SendMessageW(TargetKindList, CB_GETLBTEXTLEN, i, 0) >= 128) continue;
    SendMessageW(TargetKindList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    SIZE size = {};
    GetTextExtentPoint32W(dc, item, static_cast<int>(wcslen(item)), &size);
    if (size.cx > widest) widest = size.cx;
  }
  SelectObject(dc, kept);
  ReleaseDC(TargetKindList, dc);
  SendMessageW(TargetKindList, CB_SETDROPPEDWIDTH,
               widest + GetSystemMetrics(SM_CXVSCROLL) + Scaled(8), 0);
}

}  // namespace

// WM_CREATE, after the command bar: every control of the table, the lists' choices, then the
// choices kept from the last start.
void BuildForm(HWND window) {
  for (const FormControl& control : kForm) *control.Handle = CreateFormControl(control, window);
  for (const quillbyte::Alignment& alignment : quillbyte::kAlignments) {
    SendMessageW(AlignmentList, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(WideText(alignment.Text).c_str()));
  }
  SendMessageW(AlignmentList, CB_SETCURSEL, quillbyte::kDefaultAlignmentIndex, 0);
  for (const quillbyte::TargetInfo* target : OfferedTargets()) {
    std::wstring shown = WideText(target->Shown);
    if (target->MasmIncludeByDefault) shown += L" + MASM";
    SendMessageW(TargetKindList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  SendMessageW(TargetKindList, CB_SETCURSEL, 0, 0);
  TargetFolder.clear();
  SourceFolder.clear();
  LastEvent = {};
  TTTOOLINFOW folderTool = FolderTool(std::wstring());
  SendMessageW(StatusTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&folderTool));
  LayoutForm();
  TakeKeptChoices();
}

void LayoutForm() {
  for (const FormControl& control : kForm) {
    MoveWindow(*control.Handle, Scaled(control.X), Scaled(control.Y), Scaled(control.Width),
               Scaled(control.Height), TRUE);
    SendMessageW(*control.Handle, WM_SETFONT,
                 reinterpret_cast<WPARAM>(StockFontFor(control.Font, WindowDpi)), TRUE);
  }
  FitTargetListWidth();
}

HWND FirstFormControl() { return AlignmentList; }

// WM_COMMAND: the whole wParam must match, so list and field notifications run no command.
LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  // Their buttons are locked during a run, but a command can still come as a message: it would
  // change what the run reads or start a second run over the first.
  if (JobRunning() &&
      (wParam == CMD_OPEN_SOURCE || wParam == CMD_TARGET_FOLDER || wParam == CMD_ASSEMBLE)) {
    return 0;
  }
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
  }
  const HWND from = reinterpret_cast<HWND>(lParam);
  const int code = HIWORD(wParam);
  if (from != nullptr && from == LabelNameField && code == EN_CHANGE) {
    // A label typed by hand is checked as it is typed.
    ShowStatusLine();
  } else if (from != nullptr && (from == ModuleNameField || from == LabelNameField) &&
             code == EN_KILLFOCUS) {
    // Tabbing in selects a field's text whole; leaving it drops that selection, so only the
    // field being typed in shows one.
    SendMessageW(from, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  } else if (from != nullptr && (from == AlignmentList || from == TargetKindList) &&
             code == CBN_SELCHANGE) {
    KeepChoice(LOWORD(wParam));
    // The advice about the label depends on the files the target writes.
    if (from == TargetKindList) ShowStatusLine();
  } else if (from != nullptr && from == HeaderBox && code == BN_CLICKED) {
    KeepChoice(IDC_C_HEADER);
    ShowStatusLine();
  }
  return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
}

// WM_DROPFILES: the first dropped file becomes the source, as if chosen in the file dialog; a
// dropped folder becomes a bundle.
LRESULT OnDropFiles(HWND, WPARAM wParam) {
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  // The window takes no drops during a run (DragAcceptFiles), but one may already be on its way.
  if (!JobRunning()) RunGuarded("take what was dropped", [drop] { TakeDrop(drop); });
  DragFinish(drop);
  return 0;
}
