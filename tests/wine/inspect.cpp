// qb_inspect: reads the windows of another running program and prints what it
// finds as key=value lines, so shell tests can compare them with what they expect.
//
//   qb_inspect [--desktop NAME] dump CLASS TITLE   a top-level window and all its descendants
//   qb_inspect [--desktop NAME] wait SECONDS CLASS TITLE
//                                                  the same, once such a window shows, within
//                                                  SECONDS; "waiting=1" comes first, when it
//                                                  starts to look
//   qb_inspect [--desktop NAME] screen             the screen size as seen on that desktop
//   qb_inspect manifest FILE                       the manifest resource (id 1) of a program
//   qb_inspect serve                               answers requests read from standard input,
//                                                  one a line: "dump<TAB>CLASS<TAB>TITLE"
//                                                  prints what dump prints, then "end=CODE"
//
// --desktop looks at a Wine virtual desktop (explorer /desktop=NAME,WxH), which
// is how the tests give the program other screen sizes.
// CLASS or TITLE may be "*" for "any". Exit code 0 when the window was found and
// is visible, 1 when not, 2 on a usage error.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Replies from a hung target must not hang the test.
constexpr UINT kReplyTimeoutMs = 5000;

LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kReplyTimeoutMs,
                           &result))
    return -1;
  return static_cast<LRESULT>(result);
}

// Texts may hold line breaks and tabs: print them escaped, one line per key.
// Backslashes stay as they are, so Windows paths compare as written.
std::string Escape(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += *p;
    }
  }
  return out;
}

// Asked for in UTF-16 and printed as UTF-8, so names outside the code page
// read exactly as shown.
std::string Utf8(const WCHAR* wide) {
  char text[8192] = "";
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  text[sizeof text - 1] = 0;
  return text;
}

std::string WindowText(HWND window) {
  WCHAR text[2048] = L"";
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, kReplyTimeoutMs, &n))
    return "<no reply>";
  // Only the characters the window says it copied: a window without text may
  // leave the buffer as the marshalling filled it.
  text[n < 2047 ? n : 2047] = 0;
  return Escape(Utf8(text).c_str());
}

std::string ClassOf(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

// A block of memory inside the target process, for the messages whose lParam
// is a pointer that no one marshals across processes (tool bar, status bar).
class RemoteBlock {
 public:
  RemoteBlock(HWND window, SIZE_T size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                               PROCESS_QUERY_INFORMATION,
                           FALSE, pid);
    if (process_)
      address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBlock() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;

  bool ok() const { return address_ != nullptr; }
  LPARAM address() const { return reinterpret_cast<LPARAM>(address_); }
  bool Read(void* out) const {
    SIZE_T got = 0;
    return ReadProcessMemory(process_, address_, out, size_, &got) && got == size_;
  }
  bool Write(const void* in) const {
    SIZE_T put = 0;
    return WriteProcessMemory(process_, address_, in, size_, &put) && put == size_;
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  SIZE_T size_;
};

void Put(const std::string& key, const std::string& value) {
  printf("%s=%s\n", key.c_str(), value.c_str());
}

std::string Num(long long v) { return std::to_string(v); }

std::string Hex(unsigned long v) {
  char s[16];
  snprintf(s, sizeof s, "0x%08lX", v);
  return s;
}

std::string Rect4(int x, int y, int w, int h) {
  return Num(x) + "," + Num(y) + "," + Num(w) + "," + Num(h);
}

void DumpToolBar(const std::string& key, HWND toolbar) {
  LRESULT count = Ask(toolbar, TB_BUTTONCOUNT, 0, 0);
  Put(key + ".buttons", Num(count));
  RemoteBlock button(toolbar, sizeof(TBBUTTON));
  RemoteBlock rect(toolbar, sizeof(RECT));
  for (LRESULT i = 0; i < count && i < 64; ++i) {
    std::string b = key + ".button." + Num(i);
    TBBUTTON info = {};
    if (button.ok() && Ask(toolbar, TB_GETBUTTON, i, button.address()) > 0 && button.Read(&info)) {
      Put(b + ".id", Num(info.idCommand));
      Put(b + ".bitmap", Num(info.iBitmap));
      Put(b + ".state", Hex(info.fsState));
      Put(b + ".style", Hex(info.fsStyle));
      Put(b + ".string", Num(static_cast<long long>(info.iString)));
      Put(b + ".enabled", Num(Ask(toolbar, TB_ISBUTTONENABLED, info.idCommand, 0) != 0));
    } else {
      Put(b + ".id", "<unreadable>");
    }
    RECT r = {};
    if (rect.ok() && Ask(toolbar, TB_GETITEMRECT, i, rect.address()) > 0 && rect.Read(&r)) {
      MapWindowPoints(toolbar, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
      Put(b + ".screen", Rect4(r.left, r.top, r.right - r.left, r.bottom - r.top));
      Put(b + ".center", Num((r.left + r.right) / 2) + "," + Num((r.top + r.bottom) / 2));
    }
  }
  // By command id, without any memory in the target: a cross-check of the above.
  for (int id = 50; id <= 54; ++id) {
    Put(key + ".command." + Num(id) + ".index", Num(Ask(toolbar, TB_COMMANDTOINDEX, id, 0)));
    Put(key + ".command." + Num(id) + ".enabled", Num(Ask(toolbar, TB_ISBUTTONENABLED, id, 0) != 0));
  }
}

void DumpStatusBar(const std::string& key, HWND bar) {
  LRESULT parts = Ask(bar, SB_GETPARTS, 0, 0);
  Put(key + ".parts", Num(parts));
  for (LRESULT i = 0; i < parts && i < 16; ++i) {
    Put(key + ".part." + Num(i) + ".textlength", Num(LOWORD(Ask(bar, SB_GETTEXTLENGTHA, i, 0))));
    // The part's text, read in UTF-16 inside the program and printed as UTF-8.
    RemoteBlock text(bar, 1024 * sizeof(WCHAR));
    WCHAR wide[1024] = L"";
    if (LOWORD(Ask(bar, SB_GETTEXTLENGTHW, i, 0)) < 1024 && text.ok() && text.Write(wide) &&
        Ask(bar, SB_GETTEXTW, i, text.address()) >= 0 && text.Read(wide)) {
      wide[1023] = 0;
      Put(key + ".part." + Num(i) + ".text", Escape(Utf8(wide).c_str()));
    }
  }
  RemoteBlock edges(bar, 16 * sizeof(int));
  int right[16] = {};
  if (edges.ok() && Ask(bar, SB_GETPARTS, 16, edges.address()) > 0 && edges.Read(right)) {
    std::string list;
    for (LRESULT i = 0; i < parts && i < 16; ++i) list += (i ? "," : "") + Num(right[i]);
    Put(key + ".rightedges", list);
  }
}

void DumpComboBox(const std::string& key, HWND box) {
  LRESULT count = Ask(box, CB_GETCOUNT, 0, 0);
  Put(key + ".count", Num(count));
  Put(key + ".cursel", Num(Ask(box, CB_GETCURSEL, 0, 0)));
  Put(key + ".dropped", Num(Ask(box, CB_GETDROPPEDSTATE, 0, 0)));
  std::string items;
  for (LRESULT i = 0; i < count && i < 256; ++i) {
    // Asked for in UTF-16: Wine hands CB_GETLBTEXT of the "A" kind across
    // processes cut to its first character.
    WCHAR wide[512] = L"";
    char text[1024] = "";
    if (Ask(box, CB_GETLBTEXTLEN, i, 0) < 512) {
      DWORD_PTR n = 0;
      SendMessageTimeoutW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG,
                          kReplyTimeoutMs, &n);
      WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    }
    items += (i ? "|" : "") + Escape(text);
  }
  Put(key + ".items", items);
}

// The selected item of a tree and its ancestors, root first, joined by " > ".
void DumpTreeView(const std::string& key, HWND tree) {
  struct Block {
    TVITEMA item;
    char text[260];
  };
  RemoteBlock remote(tree, sizeof(Block));
  if (!remote.ok()) return;
  std::string chain;
  LRESULT node = Ask(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
  for (int depth = 0; node > 0 && depth < 64; ++depth) {
    Block block = {};
    block.item.mask = TVIF_TEXT | TVIF_HANDLE;
    block.item.hItem = reinterpret_cast<HTREEITEM>(node);
    block.item.pszText = reinterpret_cast<char*>(remote.address() + offsetof(Block, text));
    block.item.cchTextMax = sizeof block.text;
    if (!remote.Write(&block) || !Ask(tree, TVM_GETITEMA, 0, remote.address()) || !remote.Read(&block))
      break;
    block.text[sizeof block.text - 1] = 0;
    chain = depth ? std::string(block.text) + " > " + chain : std::string(block.text);
    if (depth == 0) Put(key + ".selected", Escape(block.text));
    node = Ask(tree, TVM_GETNEXTITEM, TVGN_PARENT, node);
  }
  Put(key + ".selectedpath", Escape(chain.c_str()));
}

// Where the process loaded a DLL from: the side-by-side folder of the assembly its manifest asked
// for, or the system folder when the manifest was not taken.
std::string ModulePath(DWORD pid, const wchar_t* name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snapshot == INVALID_HANDLE_VALUE) return "<no snapshot>";
  std::string path = "<not loaded>";
  MODULEENTRY32W module = {};
  module.dwSize = sizeof module;
  for (BOOL more = Module32FirstW(snapshot, &module); more;
       more = Module32NextW(snapshot, &module)) {
    if (lstrcmpiW(module.szModule, name) == 0) {
      path = Utf8(module.szExePath);
      break;
    }
  }
  CloseHandle(snapshot);
  return path;
}

struct Walk {
  HWND top;
  POINT origin;  // top-level client origin, in screen coordinates
  std::vector<HWND> seen;
};

int IndexOf(const Walk& walk, HWND window) {
  for (size_t i = 0; i < walk.seen.size(); ++i)
    if (walk.seen[i] == window) return static_cast<int>(i);
  return -1;
}

BOOL CALLBACK DumpChild(HWND child, LPARAM data) {
  Walk& walk = *reinterpret_cast<Walk*>(data);
  walk.seen.push_back(child);
  const std::string key = "child." + Num(walk.seen.size() - 1);
  HWND parent = GetAncestor(child, GA_PARENT);
  std::string cls = ClassOf(child);
  Put(key + ".class", cls);
  Put(key + ".id", Num(GetDlgCtrlID(child)));
  Put(key + ".parent", parent == walk.top ? "top" : Num(IndexOf(walk, parent)));
  Put(key + ".text", WindowText(child));
  RECT r;
  GetWindowRect(child, &r);
  Put(key + ".screen", Rect4(r.left, r.top, r.right - r.left, r.bottom - r.top));
  Put(key + ".rect", Rect4(r.left - walk.origin.x, r.top - walk.origin.y, r.right - r.left,
                           r.bottom - r.top));
  Put(key + ".style", Hex(GetWindowLongA(child, GWL_STYLE)));
  Put(key + ".exstyle", Hex(GetWindowLongA(child, GWL_EXSTYLE)));
  Put(key + ".visible", Num(IsWindowVisible(child) != 0));
  Put(key + ".enabled", Num(IsWindowEnabled(child) != 0));
  Put(key + ".unicode", Num(IsWindowUnicode(child) != 0));
  if (lstrcmpiA(cls.c_str(), "Edit") == 0) {
    // The selection's ends come back in the result when no pointers are given.
    const LRESULT selection = Ask(child, EM_GETSEL, 0, 0);
    Put(key + ".sel", Num(LOWORD(selection)) + "," + Num(HIWORD(selection)));
  }
  if (lstrcmpiA(cls.c_str(), "Button") == 0) Put(key + ".checked", Num(Ask(child, BM_GETCHECK, 0, 0)));
  if (cls == TOOLBARCLASSNAMEA) DumpToolBar(key, child);
  else if (cls == STATUSCLASSNAMEA) DumpStatusBar(key, child);
  else if (lstrcmpiA(cls.c_str(), "ComboBox") == 0) DumpComboBox(key, child);
  else if (cls == WC_TREEVIEWA) DumpTreeView(key, child);
  else if (cls == REBARCLASSNAMEA) Put(key + ".bands", Num(Ask(child, RB_GETBANDCOUNT, 0, 0)));
  return TRUE;
}

// The first visible top-level window of that class and title ("*": any): a program may hold hidden
// windows of the same class (a tool tip of each kind, say) before the one shown.
struct Search {
  const char* Class;
  const char* Title;
  HWND Found;
};

BOOL CALLBACK MatchTop(HWND window, LPARAM data) {
  Search& search = *reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(window)) return TRUE;
  if (strcmp(search.Class, "*") != 0 && lstrcmpiA(ClassOf(window).c_str(), search.Class) != 0) return TRUE;
  if (strcmp(search.Title, "*") != 0) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    if (strcmp(text, search.Title) != 0) return TRUE;
  }
  search.Found = window;
  return FALSE;
}

HWND FindTop(const char* cls, const char* title) {
  Search search = {cls, title, nullptr};
  EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

int Dump(const char* cls, const char* title) {
  HWND top = FindTop(cls, title);
  if (!top || !IsWindowVisible(top)) {
    Put("found", "0");
    return 1;
  }
  Put("found", "1");
  Put("hwnd", Hex(reinterpret_cast<ULONG_PTR>(top)));
  DWORD pid = 0;
  GetWindowThreadProcessId(top, &pid);
  Put("pid", Num(pid));
  Put("comctl32", ModulePath(pid, L"comctl32.dll"));
  Put("class", ClassOf(top));
  Put("text", WindowText(top));
  RECT r;
  GetWindowRect(top, &r);
  Put("pos", Num(r.left) + "," + Num(r.top));
  Put("size", Num(r.right - r.left) + "," + Num(r.bottom - r.top));
  RECT c;
  GetClientRect(top, &c);
  POINT origin = {0, 0};
  ClientToScreen(top, &origin);
  Put("client", Num(c.right) + "," + Num(c.bottom));
  Put("clientorigin", Num(origin.x) + "," + Num(origin.y));
  Put("style", Hex(GetWindowLongA(top, GWL_STYLE)));
  Put("exstyle", Hex(GetWindowLongA(top, GWL_EXSTYLE)));
  Put("enabled", Num(IsWindowEnabled(top) != 0));
  Put("unicode", Num(IsWindowUnicode(top) != 0));
  Put("foreground", Num(GetForegroundWindow() == top));
  HWND owner = GetWindow(top, GW_OWNER);
  Put("owner.class", owner ? ClassOf(owner) : "");
  // The X11 window that Wine made for it, for xdotool and import.
  Put("xid", Num(reinterpret_cast<ULONG_PTR>(GetPropA(top, "__wine_x11_whole_window"))));
  Put("screen", Num(GetSystemMetrics(SM_CXSCREEN)) + "," + Num(GetSystemMetrics(SM_CYSCREEN)));
  Walk walk = {top, origin, {}};
  EnumChildWindows(top, DumpChild, reinterpret_cast<LPARAM>(&walk));
  Put("children", Num(walk.seen.size()));
  // The control with the keyboard focus in the program's window thread, if any.
  GUITHREADINFO thread = {};
  thread.cbSize = sizeof thread;
  DWORD tid = GetWindowThreadProcessId(top, nullptr);
  if (GetGUIThreadInfo(tid, &thread) && thread.hwndFocus != nullptr) {
    Put("focus", thread.hwndFocus == top ? "top" : Num(IndexOf(walk, thread.hwndFocus)));
    Put("focus.id", Num(GetDlgCtrlID(thread.hwndFocus)));
  } else {
    Put("focus", "none");
  }
  return 0;
}

// The manifest as the program carries it, byte for byte.
int PrintManifest(const char* file) {
  HMODULE image =
      LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  HRSRC found = image ? FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) : nullptr;
  HGLOBAL loaded = found ? LoadResource(image, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    fprintf(stderr, "qb_inspect: no manifest resource in %s\n", file);
    if (image) FreeLibrary(image);
    return 1;
  }
  fwrite(bytes, 1, SizeofResource(image, found), stdout);
  fflush(stdout);
  FreeLibrary(image);
  return 0;
}

// One process for many looks: starting a Windows program costs far more than
// looking at a window (seconds, where 32-bit Wine runs under an emulator).
int Serve() {
  char line[4096];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\r\n")] = 0;
    char* cls = strchr(line, '\t');
    char* title = cls ? strchr(cls + 1, '\t') : nullptr;
    if (title) {
      *cls++ = 0;
      *title++ = 0;
    }
    int rc = 2;
    if (title && strcmp(line, "dump") == 0) {
      rc = Dump(cls, title);
    } else {
      Put("error", "unknown request");
    }
    printf("end=%d\n", rc);
    fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // "\n", not "\r\n", for the shell
  if (argc >= 3 && strcmp(argv[1], "--desktop") == 0) {
    HDESK desktop = OpenDesktopA(argv[2], 0, FALSE, GENERIC_ALL);
    if (!desktop || !SetThreadDesktop(desktop)) {
      fprintf(stderr, "qb_inspect: no desktop %s\n", argv[2]);
      return 1;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc == 4 && strcmp(argv[1], "dump") == 0) {
    int rc = Dump(argv[2], argv[3]);
    fflush(stdout);
    return rc;
  }
  if (argc == 5 && strcmp(argv[1], "wait") == 0) {
    // For a window that shows for a few seconds only, such as a tool tip: the shell makes it
    // appear once this program is looking, since starting it can take longer on a loaded machine.
    Put("waiting", "1");
    fflush(stdout);
    const DWORD start = GetTickCount();
    while (!FindTop(argv[3], argv[4]) && GetTickCount() - start < 1000u * atoi(argv[2])) Sleep(20);
    int rc = Dump(argv[3], argv[4]);
    fflush(stdout);
    return rc;
  }
  if (argc == 3 && strcmp(argv[1], "manifest") == 0) return PrintManifest(argv[2]);
  if (argc == 2 && strcmp(argv[1], "serve") == 0) return Serve();
  if (argc == 2 && strcmp(argv[1], "screen") == 0) {
    Put("screen", Num(GetSystemMetrics(SM_CXSCREEN)) + "," + Num(GetSystemMetrics(SM_CYSCREEN)));
    return 0;
  }
  fprintf(stderr,
          "usage: qb_inspect [--desktop NAME] dump CLASS|* TITLE|*\n"
          "       qb_inspect [--desktop NAME] wait SECONDS CLASS|* TITLE|*\n"
          "       qb_inspect [--desktop NAME] screen\n"
          "       qb_inspect manifest FILE\n"
          "       qb_inspect serve\n");
  return 2;
}
