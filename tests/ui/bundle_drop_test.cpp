// A folder dropped on the window becomes a resource bundle, written into the target folder for the
// form's target and alignment; the first of several dropped items is taken, the rest counted.
#include <algorithm>
#include <string>
#include <vector>

#include "window_fixture.h"

using namespace uitest;

namespace {

const char kJapanese[] = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.txt";  // "data" in katakana, .txt

// Writes a file through the wide calls, so that any name is made exactly.
void Put(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// A folder with files at three depths, one of them with a name outside the code page; 17 bytes.
void MakeTree(const std::string& folder) {
  CreateDirectoryW(Wide(folder).c_str(), nullptr);
  CreateDirectoryW(Wide(folder + "\\img").c_str(), nullptr);
  CreateDirectoryW(Wide(folder + "\\img\\deep").c_str(), nullptr);
  Put(folder + "\\index.html", "<p>hi</p>");
  Put(folder + "\\img\\logo.png", "PNG");
  Put(folder + "\\img\\deep\\" + kJapanese, "kana!");
}

// The names the wide calls list in a folder, sorted (UTF-8).
std::vector<std::string> WideEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveTreeWide(const std::string& folder) {
  for (const std::string& name : WideEntries(folder)) {
    const std::string path = folder + "\\" + name;
    if (!DeleteFileW(Wide(path).c_str())) RemoveTreeWide(path);
  }
  RemoveDirectoryW(Wide(folder).c_str());
}

// The dropped folder's own name, as the window turns it into the bundle's name.
TEST_F(MainWindowTest, DroppedFolderIsBundledIntoTheTargetFolder) {
  const struct {
    const char* Folder;
    int Target;
    int Alignment;  // index in the alignment list
    const char* Bundle;
    uint16_t Machine;
    const char* AlignmentLine;
  } kCases[] = {
      {"my assets", 0, 2, "my_assets", 0x014C, "Each file's data written with 4 byte alignment"},
      {"3d-models.v2", 1, 6, "_3d_models_v2", 0x8664, "Each file's data written with 64 byte alignment"},
      {"int", 2, 4, "int_", 0xAA64, "Each file's data written with 16 byte alignment"},
      {"time", 0, 2, "time_", 0x014C, "Each file's data written with 4 byte alignment"},
  };
  TempFolder drops("drops");
  TempFolder target("out");
  // The form's own source and names stay as they are.
  uitest::WriteBytes(drops / "source.bin", "src");
  MakeReady(drops / "source.bin", target.Path());
  SetWindowTextA(LabelNameField, "typed_label");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Folder);
    for (const std::string& earlier : FolderEntries(target.Path())) {
      DeleteFileW(Wide(target / earlier).c_str());
    }
    const std::string folder = drops / c.Folder;
    MakeTree(folder);
    SendMessageW(TargetKindList, CB_SETCURSEL, c.Target, 0);
    SendMessageW(AlignmentList, CB_SETCURSEL, c.Alignment, 0);

    MessageBoxView box = DropFiles(MakeDrop({Wide(folder)}));
    ASSERT_TRUE(box.Caption.empty()) << box.Text;

    const std::string bundle = c.Bundle;
    EXPECT_EQ(ResultTexts(), (std::vector<std::string>{
                                 "Bundle '" + bundle + "': 3 files, 17 bytes", c.AlignmentLine,
                                 "Header file '" + bundle + ".h' written to disk",
                                 "Module file '" + bundle + ".obj' written to disk", ""}));
    EXPECT_EQ(FolderEntries(target.Path()),
              (std::vector<std::string>{bundle + ".h", bundle + ".obj"}));
    EXPECT_TRUE(WideEntries(folder) ==
                (std::vector<std::string>{"img", "index.html"}))
        << "the bundle was written into the dropped folder";
    const std::string module = ReadBytes(target / (bundle + ".obj"));
    EXPECT_EQ(MachineOf(module), c.Machine);
    // The stored paths, relative to the dropped folder, '/' between folders, UTF-8 as named.
    for (const std::string& stored :
         {std::string("index.html"), std::string("img/logo.png"), "img/deep/" + std::string(kJapanese),
          std::string("kana!")}) {
      EXPECT_NE(module.find(stored), std::string::npos) << stored;
    }
    const std::string header = ReadBytes(target / (bundle + ".h"));
    EXPECT_NE(header.find(bundle + "_find"), std::string::npos) << header.substr(0, 400);

    const std::string start = folder + kDash + "bundled in ";
    EXPECT_EQ(StatusTipText().substr(0, start.size()), start);
    EXPECT_EQ(SourcePath, drops / "source.bin");
    EXPECT_EQ(WindowText(ModuleNameField), "source_bin.obj");
    EXPECT_EQ(WindowText(LabelNameField), "typed_label");
    EXPECT_EQ(CurrentDirectory(), target.Path());
    RemoveTreeWide(folder);
  }
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());
}

// Several items dropped at once: the first is taken, a file as the source and a folder as a
// bundle, and the status bar counts the rest by their kind.
TEST_F(MainWindowTest, FirstOfSeveralDroppedItemsIsTakenAndTheRestCounted) {
  TempFolder drops("many");
  TempFolder target("out");
  const std::string file = drops / "file.bin";
  const std::string other = drops / "other.bin";
  const std::string folder = drops / "web";
  const std::string second = drops / "more";
  uitest::WriteBytes(file, "12345");
  uitest::WriteBytes(other, "x");
  MakeTree(folder);
  MakeTree(second);
  ASSERT_EQ(OpenSource(file), 0);
  TargetFolder(FolderAction::SelectThenAccept, target.Path());

  const struct {
    std::vector<std::string> Dropped;
    bool Bundled;
    const char* Note;
  } kCases[] = {
      {{folder, file, other}, true, "; 2 more dropped files were left out"},
      {{folder, second}, true, "; 1 more dropped folder was left out"},
      {{folder, second, file}, true, "; 2 more dropped items were left out"},
      {{other, folder}, false, "; 1 more dropped folder was left out"},
      {{file, folder, second}, false, "; 2 more dropped folders were left out"},
      {{file, other}, false, "; 1 more dropped file was left out"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Dropped.size() * 10 + (c.Bundled ? 1 : 0));
    for (const std::string& earlier : FolderEntries(target.Path())) {
      DeleteFileW(Wide(target / earlier).c_str());
    }
    std::vector<std::wstring> dropped;
    for (const std::string& path : c.Dropped) dropped.push_back(Wide(path));
    MessageBoxView box = DropFiles(MakeDrop(dropped));
    ASSERT_TRUE(box.Caption.empty()) << box.Text;
    const std::string& first = c.Dropped[0];
    if (c.Bundled) {
      EXPECT_EQ(FolderEntries(target.Path()), (std::vector<std::string>{"web.h", "web.obj"}));
      EXPECT_EQ(ShownText(ResultLines[0]), "Bundle 'web': 3 files, 17 bytes");
      const std::string tip = StatusTipText();
      const std::string start = first + kDash + "bundled in ";
      EXPECT_EQ(tip.substr(0, start.size()), start);
      EXPECT_EQ(tip.substr(tip.size() - std::string(c.Note).size()), c.Note) << tip;
    } else {
      EXPECT_EQ(FolderEntries(target.Path()), std::vector<std::string>{});
      EXPECT_EQ(SourcePath, first);
      EXPECT_EQ(ResultTexts(), kEmptyLines);
      const size_t size = first == file ? 5 : 1;
      EXPECT_EQ(StatusTipText(), first + kDash + std::to_string(size) +
                                     (size == 1 ? " byte" : " bytes") + c.Note);
    }
  }
  RemoveTreeWide(folder);
  RemoveTreeWide(second);
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());
}

// Without a target folder nothing is written: the status bar asks for one, and the folder
// browser can be opened at once; the folder dropped again once one is chosen is bundled there.
TEST_F(MainWindowTest, DroppedFolderWaitsForATargetFolder) {
  TempFolder drops("early");
  TempFolder target("out");
  const std::string folder = drops / "web";
  MakeTree(folder);
  const std::vector<std::string> before = WideEntries(work_.Path());

  MessageBoxView box = DropFiles(MakeDrop({Wide(folder)}));
  EXPECT_TRUE(box.Caption.empty()) << box.Text;
  EXPECT_EQ(StatusTipText(),
            folder + kDash + "not bundled: choose a target folder first (Ctrl+T)");
  EXPECT_EQ(ResultTexts(), kEmptyLines);
  EXPECT_EQ(WideEntries(work_.Path()), before);
  EXPECT_EQ(WideEntries(folder), (std::vector<std::string>{"img", "index.html"}));
  EXPECT_EQ(WindowText(TargetFolderLine), "No Target Set");
  EXPECT_TRUE(ButtonEnabled(CMD_TARGET_FOLDER));
  EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));

  FolderRun run = TargetFolder(FolderAction::SelectThenAccept, target.Path());
  EXPECT_TRUE(run.Error.Caption.empty()) << run.Error.Text;
  EXPECT_EQ(WindowText(TargetFolderLine), target.Path());
  // Still nothing to assemble: no source file was chosen.
  EXPECT_FALSE(ButtonEnabled(CMD_ASSEMBLE));

  box = DropFiles(MakeDrop({Wide(folder)}));
  EXPECT_TRUE(box.Caption.empty()) << box.Text;
  EXPECT_EQ(FolderEntries(target.Path()), (std::vector<std::string>{"web.h", "web.obj"}));
  EXPECT_EQ(ShownText(ResultLines[3]), "Module file 'web.obj' written to disk");
  RemoveTreeWide(folder);
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());
}

// A bundle that cannot be made: the usual error box with the reason, the status bar says so, no
// result line claims a file, and nothing in the target folder changes.
TEST_F(MainWindowTest, FolderThatCannotBeBundledIsReportedAndChangesNothing) {
  TempFolder drops("refused");
  const std::string folder = drops / "web";
  MakeTree(folder);
  const std::string target = drops / "out";
  CreateDirectoryW(Wide(target).c_str(), nullptr);
  uitest::WriteBytes(drops / "source.bin", "src");
  MakeReady(drops / "source.bin", target);

  // The target folder, or one that holds it: the bundle would be written among the files it
  // holds, so the next drop would bundle it too. Refused the first time already.
  const auto inTarget = [&target](const std::string& bundle) {
    return "the Header file '" + bundle + ".h' would be written into '" + target +
           "', a folder the bundle holds, and the next run would bundle it as ";
  };
  std::string holder = drops.Path().substr(drops.Path().rfind('\\') + 1);
  std::replace(holder.begin(), holder.end(), '-', '_');
  const std::string tail = "; write it elsewhere or exclude it; nothing was changed";
  const struct {
    const char* What;
    std::string Dropped;
    std::string Box;     // the whole message
    std::string Status;  // the status bar's whole text
  } kCases[] = {
      {"the target folder itself", target, "The" + inTarget("out").substr(3) + "'out.h'" + tail + ".",
       "Not bundled: " + inTarget("out") + "'out.h'" + tail},
      {"a folder that holds the target folder", drops.Path(),
       "Could not bundle '" + drops.Path() + "': " + inTarget(holder) + "'out/" + holder + ".h'" +
           tail + ".",
       "Not bundled: " + inTarget(holder) + "'out/" + holder + ".h'" + tail},
      {"a whole drive", "C:\\", "'C:\\' is a whole drive; drop a folder on it.", ""},
  };
  MessageBoxView box;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    SetWindowTextW(ResultLines[0], L"stale");
    const std::string status = StatusTipText();
    box = DropFiles(MakeDrop({Wide(c.Dropped)}));
    EXPECT_EQ(box.Caption, "Quillbyte");
    EXPECT_EQ(box.Text, c.Box);
    EXPECT_EQ(box.Icon, LoadIconA(nullptr, IDI_HAND)) << "not the error icon";
    EXPECT_EQ(StatusTipText(), c.Status.empty() ? status : c.Status);
    if (!c.Status.empty()) {
      EXPECT_EQ(ResultTexts(), kEmptyLines);
    }
    EXPECT_EQ(FolderEntries(target), std::vector<std::string>{});
  }

  // The target folder gone: refused before anything is read.
  SetCurrentDirectoryW(Wide(work_.Path()).c_str());
  ASSERT_TRUE(RemoveDirectoryW(Wide(target).c_str()));
  box = DropFiles(MakeDrop({Wide(folder)}));
  EXPECT_EQ(box.Text, "The target folder '" + target + "' no longer exists.");
  EXPECT_EQ(StatusTipText(), "Not bundled: The target folder '" + target + "' no longer exists");
  EXPECT_EQ(ResultTexts(), kEmptyLines);
  EXPECT_FALSE(uitest::FileExists(work_ / "web.obj"));
  RemoveTreeWide(folder);
}

}  // namespace
