// The window from the keyboard, with keys handled as the program's own message loop handles them:
// Escape, Tab and the field selections, the tool bar by F10 and Alt, the commands' keys.
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace uitest;

namespace {

// Types text into the control with the focus, as the keyboard does.
void Type(const std::wstring& text) {
  for (wchar_t c : text) PostMessageW(GetFocus(), WM_CHAR, c, 1);
  PumpAsTheProgram();
}

struct Selection {
  DWORD Start = 0, End = 0;
};
Selection SelectionOf(HWND field) {
  Selection s;
  SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&s.Start),
               reinterpret_cast<LPARAM>(&s.End));
  return s;
}

// Escape anywhere in the form, or after F10 or Alt took the keyboard to the tool bar, leaves the
// window open with everything typed.
TEST_F(MainWindowTest, EscapeNeverClosesTheWindowOrLosesText) {
  const struct {
    const char* Where;
    HWND* Focus;
    std::vector<WPARAM> Before;  // keys pressed before Escape
  } kCases[] = {
      {"in the module name", &ModuleNameField, {}},
      {"in the label name", &LabelNameField, {}},
      {"in the alignment list", &AlignmentList, {}},
      {"in the target list", &TargetKindList, {}},
      {"on the header box", &HeaderBox, {}},
      {"in the module name after F10", &ModuleNameField, {VK_F10}},
      {"in the label name after Alt", &LabelNameField, {VK_MENU}},
      {"in the label name after F10, Escape", &LabelNameField, {VK_F10, VK_ESCAPE}},
  };
  SetFocus(ModuleNameField);
  Type(L"typed.obj");
  SetFocus(LabelNameField);
  Type(L"typed_label");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Where);
    SetFocus(*c.Focus);
    for (WPARAM key : c.Before) PressKey(key);
    PressKey(VK_ESCAPE);
    DrainMessages();
    ASSERT_TRUE(IsWindow(MainWindow)) << "Escape closed the window";
    EXPECT_TRUE(IsWindowVisible(MainWindow));
    EXPECT_EQ(WindowText(ModuleNameField), "typed.obj");
    EXPECT_EQ(WindowText(LabelNameField), "typed_label");
    EXPECT_TRUE(IsChild(MainWindow, GetFocus())) << "the focus left the window";
    EXPECT_NE(GetFocus(), ToolBar) << "Escape did not bring the keyboard back to the form";
  }
}

// Tab runs through the lists, the fields and the header box and round again; a field entered by
// Tab has its text selected, ready to be typed over, and gives the selection up when left, so only
// one field ever shows a highlight.
TEST_F(MainWindowTest, TabRunsThroughTheFormAndOnlyTheFocusedFieldShowsASelection) {
  SetWindowTextW(ModuleNameField, L"abc.obj");
  SetWindowTextW(LabelNameField, L"abc");
  SetFocus(AlignmentList);
  const HWND kOrder[] = {TargetKindList, ModuleNameField, LabelNameField, HeaderBox, AlignmentList};
  for (HWND expected : kOrder) {
    PressKey(VK_TAB);
    ASSERT_EQ(GetFocus(), expected) << "Tab went to '" << WindowText(GetFocus()) << "'";
    for (HWND field : {ModuleNameField, LabelNameField}) {
      const Selection s = SelectionOf(field);
      const int length = GetWindowTextLengthW(field);
      if (field == expected) {
        EXPECT_EQ(s.Start, 0u);
        EXPECT_EQ(s.End, static_cast<DWORD>(length)) << "not selected whole on entering";
      } else {
        EXPECT_EQ(s.Start, s.End) << "'" << WindowText(field) << "' still shows a selection";
      }
    }
  }
  PressKey(VK_TAB, kShift);
  EXPECT_EQ(GetFocus(), HeaderBox) << "Shift+Tab did not go back";
}

// F10 or Alt alone takes the keyboard to the tool bar with the first button marked; the arrows,
// Home and End move the mark over the enabled buttons only; Enter runs the marked one; Escape,
// F10 and Alt go back to the control that had the focus.
TEST_F(MainWindowTest, ToolBarIsReachedAndUsedFromTheKeyboard) {
  for (WPARAM enter : {static_cast<WPARAM>(VK_F10), static_cast<WPARAM>(VK_MENU)}) {
    SCOPED_TRACE(enter == VK_F10 ? "F10" : "Alt");
    SetFocus(LabelNameField);
    PressKey(enter);
    ASSERT_EQ(GetFocus(), ToolBar);
    const auto marked = [] { return static_cast<int>(SendMessageW(ToolBar, TB_GETHOTITEM, 0, 0)); };
    EXPECT_EQ(marked(), 0) << "the open button is not marked";
    // Buttons 1 and 2 (target folder, Assemble) are disabled at the start: the mark skips them.
    const struct {
      WPARAM Key;
      int Marked;
    } kMoves[] = {{VK_RIGHT, 3}, {VK_RIGHT, 4}, {VK_RIGHT, 0}, {VK_LEFT, 4},
                  {VK_HOME, 0},  {VK_END, 4},   {VK_UP, 3},    {VK_DOWN, 4}};
    for (const auto& move : kMoves) {
      PressKey(move.Key);
      EXPECT_EQ(marked(), move.Marked) << "after key " << move.Key;
    }
    PressKey(enter);
    EXPECT_EQ(GetFocus(), LabelNameField) << "the same key did not go back to the form";
    EXPECT_EQ(marked(), -1) << "a button is still marked";
    PressKey(enter);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(GetFocus(), LabelNameField) << "Escape did not go back to the form";
  }

  // Enter on the marked About button opens the About box; the focus is back in the form after.
  SetFocus(ModuleNameField);
  PressKey(VK_F10);
  PressKey(VK_RIGHT);
  ASSERT_EQ(SendMessageW(ToolBar, TB_GETHOTITEM, 0, 0), 3);
  std::string opened;
  Drive(
      [&] {
        HWND box = FindDialog(" About");
        if (box == nullptr) return false;
        opened = WindowText(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
      },
      [] { PressKey(VK_RETURN); });
  EXPECT_EQ(opened, " About");
  EXPECT_TRUE(IsChild(MainWindow, GetFocus()));
  EXPECT_NE(GetFocus(), ToolBar);
}

// Every command has its key, and a key does nothing while its button is disabled.
TEST_F(MainWindowTest, EachCommandHasItsKey) {
  TempFolder sources("src");
  uitest::WriteBytes(sources / "abc", "abc");
  const auto opensBy = [](WPARAM key, int modifiers) {
    std::string opened;
    Drive(
        [&] {
          HWND dialog = FindDialog(nullptr);
          if (dialog == nullptr) return false;
          opened = WindowText(dialog);
          PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
          PostMessageW(dialog, WM_COMMAND, IDOK, 0);
          return true;
        },
        [&] {
          SetFocus(ModuleNameField);
          PressKey(key, modifiers);
          // Give a dialog that is not there a moment to show, so "none" is seen as none.
          const DWORD until = GetTickCount() + 300;
          while (GetTickCount() < until && FindDialog(nullptr) == nullptr) {
            PumpAsTheProgram();
            Sleep(10);
          }
        });
    return opened;
  };
  // Disabled at the start: nothing opens.
  EXPECT_EQ(opensBy('T', kControl), "");
  EXPECT_EQ(opensBy(VK_RETURN, kNone), "");
  EXPECT_EQ(WindowText(ResultLines[0]), "-") << "Enter assembled with Assemble disabled";
  EXPECT_EQ(opensBy('O', kControl), "Open Source File");
  EXPECT_EQ(opensBy(VK_F1, kNone), " About");
  ASSERT_EQ(OpenSource(sources / "abc"), 0);
  EXPECT_EQ(opensBy('T', kControl), "Select Target Folder");
  // Alt+F4 closes the window from any control.
  SetFocus(TargetKindList);
  PressKey(VK_F4, kAlt);
  DrainMessages();
  EXPECT_FALSE(IsWindow(MainWindow));
}

}  // namespace
