// A long run in the window: the command is back at once and the run goes on on its own thread,
// the form locked and the status bar counting what was read; Escape, or closing the window, stops
// it and leaves the earlier files whole and nothing new beside them.
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace uitest;

namespace {

// A source that gives its bytes only when the test says so, whatever the machine's speed: a named
// pipe whose writer sends a first part as soon as the run opens it, and the rest once released
// (or, so that a window that waits for the whole run is not stuck for ever, after a while).
class HeldSource {
 public:
  HeldSource(const std::string& name, size_t first, size_t rest)
      : name_("\\\\.\\pipe\\qb-ui-" + std::to_string(GetCurrentProcessId()) + "-" + name),
        first_(first),
        rest_(rest),
        release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    pipe_ = CreateNamedPipeW(Wide(name_).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                             1, 65536, 65536, 0, nullptr);
    thread_ = CreateThread(nullptr, 0, Write, this, 0, nullptr);
  }
  ~HeldSource() {
    Release();
    // A run that never opened the pipe: its writer still waits for a reader.
    if (!connected_) {
      HANDLE reader = CreateFileW(Wide(name_).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr);
      if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    }
    WaitForSingleObject(thread_, 30000);
    CloseHandle(thread_);
    CloseHandle(release_);
  }
  HeldSource(const HeldSource&) = delete;
  HeldSource& operator=(const HeldSource&) = delete;

  bool Made() const { return pipe_ != INVALID_HANDLE_VALUE && thread_ != nullptr; }
  const std::string& Name() const { return name_; }
  void Release() { SetEvent(release_); }
  // Whether the writer has sent everything and closed the pipe.
  bool Delivered() const { return delivered_; }

 private:
  static DWORD WINAPI Write(void* self) {
    auto& source = *static_cast<HeldSource*>(self);
    ConnectNamedPipe(source.pipe_, nullptr);
    source.connected_ = true;
    source.Send(source.first_);
    WaitForSingleObject(source.release_, 20000);
    source.Send(source.rest_);
    FlushFileBuffers(source.pipe_);
    CloseHandle(source.pipe_);
    source.delivered_ = true;
    return 0;
  }
  void Send(size_t bytes) {
    const std::string piece(65536, '\xA5');
    for (size_t sent = 0; sent < bytes; sent += piece.size()) {
      DWORD written = 0;
      if (!WriteFile(pipe_, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr)) {
        return;  // the run stopped reading
      }
    }
  }

  std::string name_;
  size_t first_, rest_;
  HANDLE release_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE thread_ = nullptr;
  volatile bool connected_ = false;
  volatile bool delivered_ = false;
};

// Pumps as the program does until done() holds; false when it still does not after a minute.
template <typename Done>
bool PumpUntil(Done done) {
  const DWORD limit = GetTickCount() + 60000;
  while (!done()) {
    if (static_cast<LONG>(GetTickCount() - limit) > 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    PumpAsTheProgram();
  }
  return true;
}

struct Lockable {
  const char* Name;
  HWND* Control;
};
const Lockable kFormControls[] = {{"alignment list", &AlignmentList},
                                  {"target list", &TargetKindList},
                                  {"module name", &ModuleNameField},
                                  {"label name", &LabelNameField},
                                  {"header box", &HeaderBox}};
const struct {
  int Command;
  bool LockedDuringRun;
} kButtonsDuringRun[] = {{CMD_OPEN_SOURCE, true},
                         {CMD_TARGET_FOLDER, true},
                         {CMD_ASSEMBLE, true},
                         {CMD_ABOUT, false},
                         {CMD_EXIT, false}};

bool AcceptsDrops() { return (GetWindowLongW(MainWindow, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }

// The source is held after its first 3 MiB: the run is under way and cannot end by itself. The
// window must be back, locked and counting; the stop must leave the earlier files whole.
TEST_F(MainWindowTest, LongAssemblyGoesOnWhileTheWindowAnswersAndIsStoppedAsAsked) {
  const struct {
    const char* How;
    bool Closes;  // the window closes once the run has stopped
  } kCases[] = {{"Escape", false}, {"closing the window", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.How);
    if (!IsWindow(MainWindow)) uitest::OpenMainWindow();
    TempFolder sources("held");
    TempFolder target("out");
    uitest::WriteBytes(sources / "held.bin", "stand-in");
    MakeReady(sources / "held.bin", target.Path());
    uitest::WriteBytes(target / "held_bin.obj", "earlier module");
    uitest::WriteBytes(target / "held_bin.inc", "earlier include");
    HeldSource held(c.Closes ? "closed" : "escaped", size_t{3} << 20, size_t{1} << 20);
    ASSERT_TRUE(held.Made());
    SourcePath = held.Name();
    SetFocus(LabelNameField);

    Command(CMD_ASSEMBLE);
    EXPECT_FALSE(held.Delivered()) << "the window waited until the whole source was read";
    EXPECT_TRUE(PumpUntil([] { return StatusText() == "Assembling, 3.0 MiB; Esc stops"; }))
        << "status bar: " << StatusText();
    for (const Lockable& control : kFormControls) {
      EXPECT_FALSE(IsWindowEnabled(*control.Control)) << control.Name << " not locked";
    }
    for (const auto& button : kButtonsDuringRun) {
      EXPECT_EQ(ButtonEnabled(button.Command), !button.LockedDuringRun) << button.Command;
    }
    EXPECT_FALSE(AcceptsDrops()) << "drops are taken during the run";
    // Enter would assemble: a second run must not start over the first.
    PressKey(VK_RETURN);
    EXPECT_EQ(StatusText(), "Assembling, 3.0 MiB; Esc stops");

    if (c.Closes) {
      SendMessageW(MainWindow, WM_CLOSE, 0, 0);
      EXPECT_TRUE(IsWindow(MainWindow)) << "closed before the run stopped";
    } else {
      PressKey(VK_ESCAPE);
    }
    EXPECT_EQ(StatusText(), "Assembling, 3.0 MiB; stopping");
    held.Release();
    ASSERT_TRUE(WaitForJob());

    EXPECT_EQ(FolderEntries(target.Path()),
              (std::vector<std::string>{"held_bin.inc", "held_bin.obj"}));
    EXPECT_EQ(ReadBytes(target / "held_bin.obj"), "earlier module");
    EXPECT_EQ(ReadBytes(target / "held_bin.inc"), "earlier include");
    if (c.Closes) {
      EXPECT_FALSE(IsWindow(MainWindow)) << "the window did not close once the run stopped";
      uitest::CloseMainWindow();
      continue;
    }
    ASSERT_TRUE(IsWindow(MainWindow)) << "Escape closed the window";
    EXPECT_EQ(StatusTipText(), "Not assembled: stopped; nothing was changed");
    EXPECT_EQ(ResultTexts(), kEmptyLines);
    for (const Lockable& control : kFormControls) {
      EXPECT_TRUE(IsWindowEnabled(*control.Control)) << control.Name << " still locked";
    }
    for (const auto& button : kButtonsDuringRun) {
      EXPECT_TRUE(ButtonEnabled(button.Command)) << button.Command;
    }
    EXPECT_TRUE(AcceptsDrops());
    EXPECT_EQ(GetFocus(), LabelNameField) << "the focus did not come back";
    SetCurrentDirectoryW(Wide(work_.Path()).c_str());
  }
}

}  // namespace
