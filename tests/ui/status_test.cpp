// The status bar: every message readable on the bar (shortened with an ellipsis where it must be,
// the path first), the whole message in the bar's tool tip, and advice about the label that says
// what to do.
#include <string>
#include <vector>

#include "settings.h"
#include "window_fixture.h"

using namespace uitest;

namespace {

const std::string kEllipsis = "...";

// The width of the status bar's text as drawn, against the width the bar shows whole.
struct Fit {
  int Text = 0;
  int Room = 0;
};
Fit FitOfStatus() {
  Fit fit;
  const std::wstring text = Wide(StatusText());
  HDC dc = GetDC(StatusBar);
  HGDIOBJ kept =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(StatusBar, WM_GETFONT, 0, 0)));
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, kept);
  ReleaseDC(StatusBar, dc);
  RECT part = {};
  SendMessageW(StatusBar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
  int borders[3] = {};
  SendMessageW(StatusBar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
  fit.Text = size.cx;
  fit.Room = part.right - part.left - 2 * borders[0];
  return fit;
}

// The status bar's pixels as they are on screen, row by row.
std::vector<DWORD> BarPixels() {
  RECT bar;
  GetClientRect(StatusBar, &bar);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bar.right;
  info.bmiHeader.biHeight = -bar.bottom;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(StatusBar);
  HDC copy = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ kept = SelectObject(copy, picture);
  BitBlt(copy, 0, 0, bar.right, bar.bottom, screen, 0, 0, SRCCOPY);
  GdiFlush();
  const DWORD* first = static_cast<const DWORD*>(bits);
  std::vector<DWORD> pixels(first, first + bar.right * bar.bottom);
  SelectObject(copy, kept);
  DeleteObject(picture);
  DeleteDC(copy);
  ReleaseDC(StatusBar, screen);
  return pixels;
}

// The pixels of the bar, once it has painted what it was told to, that differ from the bar
// painted afresh as a whole: anything drawn over it that is not its own.
int PixelsUnlikeAFreshPaint() {
  DrainMessages();
  UpdateWindow(StatusBar);
  const std::vector<DWORD> shown = BarPixels();
  RedrawWindow(StatusBar, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  const std::vector<DWORD> fresh = BarPixels();
  if (shown.size() != fresh.size()) return -1;
  int unlike = 0;
  for (size_t i = 0; i < shown.size(); ++i) unlike += (shown[i] & 0xFFFFFF) != (fresh[i] & 0xFFFFFF);
  return unlike;
}

// Rests the mouse on the middle of a control, as a person would, coming from outside the window;
// returns the text of the window's tool tip once it shows, or "" when none shows.
std::string TipShownOver(HWND control) {
  RECT window;
  GetWindowRect(MainWindow, &window);
  SetCursorPos(window.right + 20, window.bottom + 20);
  DrainMessages();
  RECT place;
  GetWindowRect(control, &place);
  SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
  // A tip shows after the mouse has rested a moment; bounded well beyond that.
  for (int i = 0; i < 100 && !IsWindowVisible(StatusTip); ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    DrainMessages();
  }
  const std::string shown = IsWindowVisible(StatusTip) ? ShownText(StatusTip) : "";
  SetCursorPos(window.right + 20, window.bottom + 20);
  for (int i = 0; i < 100 && IsWindowVisible(StatusTip); ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    DrainMessages();
  }
  return shown;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A folder path far longer than the bar: the size and the note after it stay readable, the path
// gives way in its middle, and the tool tip holds the whole line.
TEST_F(MainWindowTest, LongStatusTextsAreShortenedOnTheBarAndWholeInItsToolTip) {
  TempFolder sources("a source folder whose name alone is longer than the status bar is wide");
  const std::string deep = sources / "and a second level below it with another long name";
  CreateDirectoryW(Wide(deep).c_str(), nullptr);
  const std::string source = deep + "\\picture with a long name.bmp";
  uitest::WriteBytes(source, std::string(5179, 'p'));
  uitest::WriteBytes(deep + "\\second.bin", "2");

  struct Case {
    const char* What;
    std::vector<std::string> Dropped;
    std::string Label;  // typed after the drop; empty: the proposed one
    std::string ShownEnd;
    bool ShowsName;  // the path's start and the file's name are on the bar
    std::string Whole;
  } const cases[] = {
      {"a long path",
       {source},
       "",
       kDash + std::string("5,179 bytes"),
       true,
       source + kDash + "5,179 bytes"},
      {"a long path and a file left out",
       {source, deep + "\\second.bin"},
       "",
       kDash + std::string("5,179 bytes; 1 more dropped file was left out"),
       false,
       source + kDash + "5,179 bytes; 1 more dropped file was left out"},
      // The advice matters more than the path: it is what the bar keeps.
      {"a long path and a label MASM refuses",
       {source},
       "-",
       "Label is no MASM name: '-' (see tool tip)",
       false,
       source + kDash + "5,179 bytes\r\nWarning: the label '-' holds '-'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::wstring> files;
    for (const std::string& file : c.Dropped) files.push_back(Wide(file));
    MessageBoxView box = DropFiles(MakeDrop(files));
    ASSERT_TRUE(box.Caption.empty()) << box.Text;
    if (!c.Label.empty()) {
      // Typed over, as from the keyboard: the field tells the window of the change.
      SendMessageW(LabelNameField, EM_SETSEL, 0, -1);
      SendMessageW(LabelNameField, EM_REPLACESEL, TRUE,
                   reinterpret_cast<LPARAM>(Wide(c.Label).c_str()));
    }
    const std::string shown = StatusText();
    EXPECT_TRUE(EndsWith(shown, c.ShownEnd)) << "shown: " << shown;
    if (c.ShowsName) {
      EXPECT_NE(shown.find(kEllipsis), std::string::npos) << "not shortened: " << shown;
      EXPECT_EQ(shown.substr(0, 3), source.substr(0, 3)) << "the drive is gone: " << shown;
      EXPECT_NE(shown.find("\\picture with a long name.bmp"), std::string::npos) << shown;
    }
    const Fit fit = FitOfStatus();
    EXPECT_LE(fit.Text, fit.Room) << "runs past the bar: " << shown;
    EXPECT_EQ(StatusTipText().substr(0, c.Whole.size()), c.Whole);
    // Fitting the text drew nothing of its own over the bar.
    EXPECT_EQ(PixelsUnlikeAFreshPaint(), 0) << "stray text on the bar after: " << shown;
  }

  // A failure whose reason is longer than the bar ends in an ellipsis; the box and the tool tip
  // hold it whole.
  TempFolder target("out");
  TargetFolder(FolderAction::SelectThenAccept, target.Path());
  SetWindowTextW(LabelNameField, L"picture");
  const std::string module = target / std::string(120, 'm') + ".obj";
  SetWindowTextW(ModuleNameField, Wide(module + "\\x.obj").c_str());
  MessageBoxView failure = Assemble();
  ASSERT_EQ(failure.Caption, "Quillbyte");
  const std::string shown = StatusText();
  EXPECT_EQ(shown.rfind("Not assembled: ", 0), 0u) << shown;
  EXPECT_TRUE(EndsWith(shown, kEllipsis)) << shown;
  const Fit fit = FitOfStatus();
  EXPECT_LE(fit.Text, fit.Room) << "runs past the bar: " << shown;
  EXPECT_EQ(PixelsUnlikeAFreshPaint(), 0) << "stray text on the bar after: " << shown;
  const std::string whole = StatusTipText();
  EXPECT_EQ(whole.substr(0, shown.size() - kEllipsis.size()),
            shown.substr(0, shown.size() - kEllipsis.size()));
  EXPECT_GT(whole.size(), shown.size());
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());
}

// What the bar says about a label the include file cannot carry, and what its tool tip advises;
// the files are written with the label as it stands all the same.
TEST_F(MainWindowTest, LabelAdviceSaysWhatIsWrongAndWhatToDo) {
  TempFolder sources("src");
  TempFolder target("out");
  const std::string source = sources / "123 start.txt";
  uitest::WriteBytes(source, "one");
  MakeReady(source, target.Path());
  // The name the window proposes itself is one MASM refuses: the bar says what to do about it.
  EXPECT_EQ(WindowText(LabelNameField), "123_start_txt");
  EXPECT_TRUE(EndsWith(StatusText(), "Label is no MASM name: starts with a digit (see tool tip)"))
      << StatusText();
  EXPECT_NE(StatusTipText().find("Type a label that starts with a letter or '_', for example "
                                 "'_123_start_txt'."),
            std::string::npos)
      << StatusTipText();

  const struct {
    const char* Label;
    int Target;           // index in the target list
    bool Header;          // "C header" checked
    const char* Shown;    // what the bar ends with; "": no advice
    const char* Advice;   // a part of the tool tip
    const char* Refusal;  // a part of the box a refused run shows; nullptr: the run succeeds
  } cases[] = {
      {"", 0, false, "No label: type one (see tool tip)",
       "The label is empty: type the name your program will use for the data", nullptr},
      {"   ", 0, false, "No label: type one (see tool tip)", "The label is empty", nullptr},
      {"end", 0, false, "Label is no MASM name: reserved word (see tool tip)",
       "Type another label, for example 'end_data'.", nullptr},
      {"data-file", 1, false, "Label is no MASM name: '-' (see tool tip)",
       "Type a label of letters A to Z, digits and '_' only, for example 'data_file'.", nullptr},
      // Each target's own assembler words: rax is a register of x64 only.
      {"rax", 0, false, "", "", nullptr},
      {"rax", 1, false, "Label is no MASM name: reserved word (see tool tip)",
       "Type another label, for example 'rax_data'.", nullptr},
      // ARM64 Windows gets no MASM include, so MASM's rules do not matter there.
      {"data-file", 2, false, "", "", nullptr},
      {"picture_bmp", 0, false, "", "", nullptr},
      // With a C header the label must be a C name; the run is refused otherwise.
      {"int", 0, true, "Label is no C name: keyword (see tool tip)", "for example 'int_'",
       "such as 'int_'"},
      {"1abc", 2, true, "Label is no C name: starts with a digit (see tool tip)",
       "for example '_1abc'", "such as '_1abc'"},
      {"a-b", 1, true, "Label is no C name: '-' (see tool tip)", "for example 'a_b'",
       "such as 'a_b'"},
      {"main", 2, true, "Label may clash in C (see tool tip)", "entry point", nullptr},
      {"picture_bmp", 1, true, "", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.Label + "' for target " + std::to_string(c.Target) +
                 (c.Header ? " with a header" : ""));
    SendMessageW(TargetKindList, CB_SETCURSEL, c.Target, 0);
    SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(IDC_TARGET_KIND, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(TargetKindList));
    if ((SendMessageW(HeaderBox, BM_GETCHECK, 0, 0) == BST_CHECKED) != c.Header) {
      SendMessageW(HeaderBox, BM_CLICK, 0, 0);
    }
    // Typed over, as from the keyboard: the field tells the window of the change.
    SendMessageW(LabelNameField, EM_SETSEL, 0, -1);
    SendMessageW(LabelNameField, EM_REPLACESEL, TRUE,
                 reinterpret_cast<LPARAM>(Wide(c.Label).c_str()));
    const std::string shown = StatusText();
    const std::string tip = StatusTipText();
    if (c.Shown[0] == '\0') {
      EXPECT_EQ(shown.find("Label"), std::string::npos) << shown;
      EXPECT_EQ(tip.find("label"), std::string::npos) << tip;
    } else {
      EXPECT_TRUE(EndsWith(shown, c.Shown)) << shown;
      EXPECT_NE(tip.find(c.Advice), std::string::npos) << tip;
    }
    const Fit fit = FitOfStatus();
    EXPECT_LE(fit.Text, fit.Room) << shown;
    if (std::string(c.Label).find_first_not_of(' ') == std::string::npos) continue;
    MessageBoxView box = Assemble();
    if (c.Refusal == nullptr) {
      EXPECT_TRUE(box.Caption.empty()) << box.Text;
    } else {
      EXPECT_EQ(box.Caption, "Quillbyte");
      EXPECT_NE(box.Text.find(c.Refusal), std::string::npos) << box.Text;
    }
    EXPECT_EQ(WindowText(LabelNameField), c.Label) << "the label field was changed";
  }
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());
}

// Before any source is chosen, a label typed by hand is checked as it is typed, as one a source
// proposed is; only an empty form goes without advice.
TEST_F(MainWindowTest, LabelTypedBeforeAnySourceIsChecked) {
  ASSERT_TRUE(SourcePath.empty());
  const struct {
    const char* Label;
    int Target;         // index in the target list
    bool Header;        // "C header" checked
    const char* Shown;  // the whole bar: no event has happened yet
    const char* Advice;
  } cases[] = {
      {"app-icon", 0, true, "Label is no C name: '-' (see tool tip)", "for example 'app_icon'"},
      {"app-icon", 0, false, "Label is no MASM name: '-' (see tool tip)", "for example 'app_icon'"},
      {"int", 2, true, "Label is no C name: keyword (see tool tip)", "for example 'int_'"},
      {"end", 1, false, "Label is no MASM name: reserved word (see tool tip)", "'end_data'"},
      {"main", 2, true, "Label may clash in C (see tool tip)", "entry point"},
      {"app_icon", 0, true, "", ""},
      {"", 0, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.Label + "' for target " + std::to_string(c.Target) +
                 (c.Header ? " with a header" : ""));
    SendMessageW(TargetKindList, CB_SETCURSEL, c.Target, 0);
    SendMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(IDC_TARGET_KIND, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(TargetKindList));
    if ((SendMessageW(HeaderBox, BM_GETCHECK, 0, 0) == BST_CHECKED) != c.Header) {
      SendMessageW(HeaderBox, BM_CLICK, 0, 0);
    }
    SendMessageW(LabelNameField, EM_SETSEL, 0, -1);
    SendMessageW(LabelNameField, EM_REPLACESEL, TRUE,
                 reinterpret_cast<LPARAM>(Wide(c.Label).c_str()));
    EXPECT_EQ(StatusText(), c.Shown);
    const std::string tip = StatusTipText();
    if (c.Advice[0] == '\0') {
      EXPECT_EQ(tip, "");
    } else {
      EXPECT_NE(tip.find(c.Advice), std::string::npos) << tip;
    }
  }
}

// The target line shows a long folder shortened in its middle; resting the mouse on the line shows
// the folder whole in a tool tip.
TEST_F(MainWindowTest, TargetLineShowsItsWholeFolderInAToolTip) {
  TempFolder outer("a target folder with a rather long name");
  const std::string below = outer / "and one more level below it";
  const std::string target = below + "\\target";
  ASSERT_TRUE(CreateDirectoryW(Wide(below).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Wide(target).c_str(), nullptr));
  // Before a folder is chosen the line says so itself, and no tip shows.
  EXPECT_EQ(TipShownOver(TargetFolderLine), "");
  // The folder kept from an earlier start, as the next start takes it.
  settings::WriteText(settings::kTargetFolder, Wide(target));
  CloseMainWindow();
  OpenMainWindow();
  ASSERT_EQ(ShownText(TargetFolderLine), target);
  // Too long for the line, which therefore shows it shortened.
  HDC dc = GetDC(TargetFolderLine);
  HGDIOBJ kept = SelectObject(
      dc, reinterpret_cast<HFONT>(SendMessageW(TargetFolderLine, WM_GETFONT, 0, 0)));
  SIZE size = {};
  const std::wstring wide = Wide(target);
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, kept);
  ReleaseDC(TargetFolderLine, dc);
  RECT line;
  GetClientRect(TargetFolderLine, &line);
  ASSERT_GT(size.cx, line.right) << "the folder fits its line: the test needs a longer one";
  EXPECT_EQ(TipShownOver(TargetFolderLine), target);
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());
}

}  // namespace

// A finished run's warnings: those the label's advice already says stay off the run's line, the
// others follow it in full, in their order.
TEST(WarningNoteTest, ShowsTheWarningsTheLabelAdviceDoesNot) {
  using Kind = quillbyte::Warning::Kind;
  const quillbyte::Warning masm = {Kind::LabelNotAssemblerName, {"1x", "i386-windows"}};
  const quillbyte::Warning clash = {Kind::LabelMayClashInC, {"main"}};
  const quillbyte::Warning misread = {Kind::DepfileMisread, {"a b#c", "2", "make"}};
  const quillbyte::Warning other = {Kind::DepfileMisread, {"x:y", "1", "Ninja"}};
  const std::wstring misreadNote = L"; warning: " + Wide(quillbyte::WarningText(misread));
  const std::wstring otherNote = L"; warning: " + Wide(quillbyte::WarningText(other));
  struct Case {
    const char* Name;
    std::vector<quillbyte::Warning> Warnings;
    std::wstring Want;
  };
  const Case cases[] = {
      {"none", {}, L""},
      {"a label MASM refuses", {masm}, L""},
      {"a label that may clash in C", {clash}, L""},
      {"a path make misreads", {misread}, misreadNote},
      {"label warnings among others", {masm, misread, clash, other}, misreadNote + otherNote},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(WarningNote(c.Warnings), c.Want);
  }
  // The note names the path, as the command line's warning does.
  EXPECT_NE(misreadNote.find(L"'a b#c' (and 1 more such path)"), std::wstring::npos);
}

// A failed run's box: the core's sentence alone where the report lists the run's subject among
// what the sentence names, else "Could not VERB 'SUBJECT': " before it. Only the names decide: a
// sentence that quotes the subject's text about something else (a label spelt like the path)
// still gets the subject named.
TEST(FailureSentenceTest, NamesTheSubjectOnceFromTheReportsNames) {
  const std::string source = "C:\\in\\a.bin";
  const std::string folder = "C:\\web";
  const auto failed = [](std::string failure, std::vector<std::string> names) {
    quillbyte::AssemblyReport report;
    report.Failure = std::move(failure);
    report.FailureNames = std::move(names);
    return report;
  };
  struct Case {
    const char* Name;
    const char* Verb;
    std::string Subject;
    quillbyte::AssemblyReport Report;
    std::string Want;
  };
  const Case cases[] = {
      {"the source could not be opened", "assemble", source,
       failed("cannot open source '" + source + "': not found", {source}),
       "Cannot open source '" + source + "': not found."},
      {"the subject among other names", "assemble", source,
       failed("the file name 'a.obj' names the source file '" + source + "' itself",
              {"a.obj", source}),
       "The file name 'a.obj' names the source file '" + source + "' itself."},
      {"the dropped folder could not be read", "bundle", folder,
       failed("cannot read the folder '" + folder + "': denied", {folder}),
       "Cannot read the folder '" + folder + "': denied."},
      {"a file inside the dropped folder", "bundle", folder,
       failed("cannot bundle '" + folder + "\\x': it is a pipe", {folder + "\\x"}),
       "Could not bundle '" + folder + "': cannot bundle '" + folder + "\\x': it is a pipe."},
      {"nothing named", "assemble", source, failed("no module name given", {}),
       "Could not assemble '" + source + "': no module name given."},
      {"the subject's text quoted, but not as a source", "assemble", "x",
       failed("the label 'x' holds a control character", {}),
       "Could not assemble 'x': the label 'x' holds a control character."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FailureSentence(c.Verb, c.Subject, c.Report), c.Want);
  }
}
