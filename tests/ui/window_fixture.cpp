// The fixture of the in-process window tests and its readers.
#include "window_fixture.h"

#include "settings.h"

namespace uitest {

// Looks for the tree view directly under the browser, then one level down inside each child in
// turn, stopping at the first found; without one the result is "<no tree>".
std::string SelectedFolderName(HWND browser) {
  HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
  for (HWND child = GetWindow(browser, GW_CHILD); tree == nullptr && child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    tree = FindWindowExA(child, nullptr, WC_TREEVIEWA, nullptr);
  }
  if (tree == nullptr) return "<no tree>";
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  char text[MAX_PATH] = {};
  TVITEMA query = {};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = text;
  query.cchTextMax = MAX_PATH;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query));
  return text;
}

// The flags sit at 20 + 36 = 56, so the module needs at least 60 bytes; a shorter one gives 0.
uint32_t SectionFlags(const std::string& module) {
  uint32_t flags = 0;
  if (module.size() >= 60) memcpy(&flags, module.data() + 56, 4);
  return flags;
}

uint16_t MachineOf(const std::string& module) {
  uint16_t machine = 0;
  // Copied in host byte order; under two bytes the result is 0.
  if (module.size() >= 2) memcpy(&machine, module.data(), 2);
  return machine;
}

std::vector<std::string> ResultTexts() {
  std::vector<std::string> texts;
  // One text per handle in ResultLines, in that order.
  for (HWND line : ResultLines) texts.push_back(WindowText(line));
  return texts;
}

const std::vector<std::string> kEmptyLines = {"", "", "", "", ""};

HGLOBAL MakeDrop(const std::vector<std::wstring>& paths) {
  std::wstring list;
  // Each name ends with its own null and one more null ends the list: {L"a", L"bc"} gives
  // "a\0bc\0\0", 6 characters or 12 bytes.
  for (const std::wstring& path : paths) list.append(path).push_back(L'\0');
  list.push_back(L'\0');
  const size_t bytes = list.size() * sizeof(wchar_t);
  // GHND gives zeroed memory, so the drop point and fNC stay 0; pFiles is the offset of the names
  // from the block's start.
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), bytes);
  GlobalUnlock(block);
  return block;
}

std::wstring Wide(const std::string& utf8) {
  // One UTF-16 unit per UTF-8 byte at most, plus the terminator, is always room enough; the
  // returned count includes the terminator, hence the 1 taken off.
  std::wstring wide(utf8.size() + 1, L'\0');
  wide.resize(static_cast<size_t>(
      MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], static_cast<int>(wide.size())) -
      1));
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  // Up to four bytes per UTF-16 unit plus the terminator; the terminator counted in the result is
  // dropped again.
  std::string utf8(wide.size() * 4 + 1, '\0');
  utf8.resize(
      static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0],
                                              static_cast<int>(utf8.size()), nullptr, nullptr) -
                          1));
  return utf8;
}

std::string StatusText() {
  wchar_t text[1024] = {};
  const LRESULT length = LOWORD(SendMessageW(StatusBar, SB_GETTEXTLENGTHW, 0, 0));
  // Refused at 1024 or more so the text and its terminator fit the buffer.
  if (length >= 1024) return "<too long>";
  SendMessageW(StatusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  return Utf8(text);
}

std::string ShownText(HWND window) {
  wchar_t text[1024] = {};
  // Longer text is cut to what fits 1024 characters.
  GetWindowTextW(window, text, 1024);
  return Utf8(text);
}

const char kDash[] = " \xE2\x80\x94 ";

MessageBoxView DropFiles(HGLOBAL drop) {
  MessageBoxView box;
  LRESULT result = -1;
  Drive(
      [&] {
        HWND shown = FindDialog(nullptr);
        if (shown == nullptr) return false;
        box = ReadMessageBox(shown);
        PostMessageA(shown, WM_COMMAND, IDOK, 0);
        return true;
      },
      [&] {
        // Sent, not posted, so the handler runs inside Drive's modal call; any run it starts is
        // then waited for there.
        result = SendMessageA(MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        WaitForJob();
      });
  EXPECT_EQ(result, 0);
  // DragFinish gave the block back.
  EXPECT_EQ(GlobalSize(drop), 0u) << "the drop handle is still allocated";
  return box;
}

bool WaitForJob() {
  // Far beyond any run of the tests; a run that hangs fails the test instead of the suite.
  const DWORD limit = GetTickCount() + 180000;
  while (JobRunning()) {
    if (static_cast<LONG>(GetTickCount() - limit) > 0) {
      ADD_FAILURE() << "the window's run did not end";
      StopJob();
      EndJob();
      return false;
    }
    // Sleeps up to 50 ms or until input arrives, then handles it as the program would.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    PumpAsTheProgram();
  }
  return true;
}

std::string StatusTipText() {
  wchar_t text[4096] = {};
  TTTOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  tool.hwnd = MainWindow;
  tool.uId = reinterpret_cast<UINT_PTR>(StatusBar);
  tool.lpszText = text;
  // wParam is the buffer's size in characters; the tool is named by the main window and the status
  // bar's handle as its id.
  SendMessageW(StatusTip, TTM_GETTEXTW, 4096, reinterpret_cast<LPARAM>(&tool));
  return Utf8(text);
}

// Removes the key with all it holds; the result is ignored, so a first start with no key also
// passes.
void ForgetKeptChoices() { RegDeleteTreeW(HKEY_CURRENT_USER, settings::kKey); }

bool PumpAsTheProgram() {
  bool quit = false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // Remembered but not acted on, so the caller decides; the pumping goes on.
    if (message.message == WM_QUIT) {
      quit = true;
      continue;
    }
    if (RouteKey(message)) continue;
    // IsWindow is checked each time since a dispatched message may have destroyed the window.
    if (MainWindow != nullptr && IsWindow(MainWindow) && IsDialogMessageW(MainWindow, &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return quit;
}

void PressKey(WPARAM key, int modifiers) {
  // The modifiers as GetKeyState reports them while the key is handled.
  BYTE state[256] = {};
  GetKeyboardState(state);
  const BYTE kept[3] = {state[VK_CONTROL], state[VK_SHIFT], state[VK_MENU]};
  state[VK_CONTROL] = (modifiers & kControl) ? 0x80 : 0;
  state[VK_SHIFT] = (modifiers & kShift) ? 0x80 : 0;
  state[VK_MENU] = (modifiers & kAlt) ? 0x80 : 0;
  SetKeyboardState(state);
  HWND target = GetFocus() != nullptr ? GetFocus() : MainWindow;
  const UINT down =
      (modifiers & kAlt) || key == VK_MENU || key == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN;
  const UINT up = down == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP;
  // Bit 29 is the context code (Alt held); bit 0 sets the repeat count to 1.
  const LPARAM context = (modifiers & kAlt) ? (1 << 29) : 0;
  PostMessageW(target, down, key, context | 1);
  PumpAsTheProgram();
  // Read again: handling the down may have moved the focus.
  target = GetFocus() != nullptr ? GetFocus() : MainWindow;
  // Bits 30 and 31 mark the key as down before and now released.
  PostMessageW(target, up, key, context | 1 | (1u << 30) | (1u << 31));
  PumpAsTheProgram();
  // Only the three modifiers are put back; the rest of the state stays as read.
  state[VK_CONTROL] = kept[0];
  state[VK_SHIFT] = kept[1];
  state[VK_MENU] = kept[2];
  SetKeyboardState(state);
}

}  // namespace uitest
