// The platform-neutral part of the file services: temporary names, pending
// files and the all-or-nothing commit, over the primitives of file_platform.h.
#include "file_io.h"

#include <algorithm>
#include <cstdio>

#include "file_platform.h"

namespace quillbyte {

namespace {

// Longest file-name part a temporary may have: most file systems allow 255
// bytes, and the suffix needs 14.
constexpr size_t kMaxNamePart = 255;

// "<name>.<8 hex digits>.<suffix>" beside name, short enough for its folder.
std::string NameBeside(const std::string& name, const char* suffix) {
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%08x.%s", static_cast<unsigned>(RandomNumber()), suffix);
  std::string base = name;
  const size_t start = FileNameStart(name);
  const size_t room = kMaxNamePart - std::char_traits<char>::length(tail);
  if (base.size() - start > room) {
    // Keep whole UTF-8 characters: never cut before a continuation byte.
    size_t cut = start + room;
    while (cut > start && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return base + tail;
}

std::string FolderOf(const std::string& name) {
  const size_t start = FileNameStart(name);
  return start == 0 ? "." : name.substr(0, start);
}

}  // namespace

size_t FileNameStart(const std::string& path) {
  const size_t last = path.find_last_of(kFolderSeparators);
  return last == std::string::npos ? 0 : last + 1;
}

bool PendingFile::Create(const std::string& finalName, std::string& error) {
  Discard();
  finalName_ = finalName;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = NameBeside(finalName, "tmp");
    // Listed before it exists, so that an interrupt between the two cannot
    // leave it behind.
    slot_ = RegisterTemporary(candidate, -1);
    std::string reason;
    switch (CreateNewFile(candidate, handle_, reason)) {
      case CreateResult::Created:
        temporaryName_ = candidate;
        UpdateTemporary(slot_, handle_);
        // A file that replaces another keeps who may read and write it.
        TakeAccessOf(finalName, handle_);
        return true;
      case CreateResult::NameTaken:
        UnregisterTemporary(slot_);
        slot_ = -1;
        continue;
      case CreateResult::Failed:
        UnregisterTemporary(slot_);
        slot_ = -1;
        error = "cannot create " + Quoted(finalName) + ": " + reason;
        return false;
    }
  }
  error = "cannot create " + Quoted(finalName) + ": no free temporary name in its folder";
  return false;
}

bool PendingFile::Finish(std::string& error) {
  std::string reason;
  const bool synced = SyncFile(handle_, reason);
  const intptr_t handle = handle_;
  handle_ = -1;
  UpdateTemporary(slot_, -1);
  std::string closeReason;
  const bool closed = CloseFile(handle, closeReason);
  if (!synced || !closed) {
    error = "cannot write " + Quoted(finalName_) + ": " + (synced ? closeReason : reason);
    return false;
  }
  return true;
}

void PendingFile::Discard() {
  std::string ignored;
  if (handle_ != -1) CloseFile(handle_, ignored);
  handle_ = -1;
  if (!temporaryName_.empty()) RemoveFile(temporaryName_);
  temporaryName_.clear();
  UnregisterTemporary(slot_);
  slot_ = -1;
}

bool CommitTogether(const std::vector<PendingFile*>& files, std::string& error) {
  std::vector<std::string> folders;
  for (const PendingFile* file : files) folders.push_back(FolderOf(file->finalName_));
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  // Always in the same order, so that two runs never wait for each other.
  std::vector<intptr_t> locks;
  for (const std::string& folder : folders) locks.push_back(LockFolder(folder));

  struct Step {
    PendingFile* File;
    std::string Backup;  // second name of the earlier file, if there was one
    int Slot = -1;
    bool Moved = false;
  };
  std::vector<Step> steps;
  for (PendingFile* file : files) steps.push_back({file, "", -1, false});

  const auto dropBackups = [&] {
    for (Step& step : steps) {
      if (!step.Backup.empty()) RemoveFile(step.Backup);
      UnregisterTemporary(step.Slot);
      step.Backup.clear();
      step.Slot = -1;
    }
  };
  const auto finish = [&](bool committed) {
    for (const std::string& folder : folders) SyncFolder(folder);
    for (auto lock = locks.rbegin(); lock != locks.rend(); ++lock) UnlockFolder(*lock);
    return committed;
  };

  // Keep each earlier file by a second name until the new set is in place.
  for (Step& step : steps) {
    const std::string& name = step.File->finalName_;
    std::string what;
    if (InspectTarget(name, what) == TargetState::Absent) continue;
    for (int attempt = 0; attempt < 100 && step.Backup.empty(); ++attempt) {
      const std::string candidate = NameBeside(name, "old");
      step.Slot = RegisterTemporary(candidate, -1);
      std::string reason;
      const CreateResult made = LinkOrCopy(name, candidate, reason);
      if (made == CreateResult::Created) {
        step.Backup = candidate;
      } else {
        UnregisterTemporary(step.Slot);
        step.Slot = -1;
        if (made == CreateResult::Failed) {
          error = "cannot replace " + Quoted(name) + ": " + reason;
          dropBackups();
          return finish(false);
        }
      }
    }
    if (step.Backup.empty()) {
      error = "cannot replace " + Quoted(name) + ": no free name to keep the earlier file";
      dropBackups();
      return finish(false);
    }
  }

  for (Step& step : steps) {
    PendingFile& file = *step.File;
    std::string reason;
    if (RenameReplacing(file.temporaryName_, file.finalName_, reason)) {
      file.temporaryName_.clear();
      UnregisterTemporary(file.slot_);
      file.slot_ = -1;
      step.Moved = true;
      continue;
    }
    error = "cannot replace " + Quoted(file.finalName_) + ": " + reason;
    // Put back what was replaced already; remove what was new.
    for (Step& undo : steps) {
      if (!undo.Moved) continue;
      const std::string& name = undo.File->finalName_;
      if (undo.Backup.empty()) {
        RemoveFile(name);
      } else if (RenameReplacing(undo.Backup, name, reason)) {
        UnregisterTemporary(undo.Slot);
        undo.Slot = -1;
        undo.Backup.clear();
      } else {
        error += "; the earlier " + Quoted(name) + " is kept as " + Quoted(undo.Backup);
        UnregisterTemporary(undo.Slot);  // the only copy now: never remove it
        undo.Slot = -1;
        undo.Backup.clear();
      }
    }
    dropBackups();
    return finish(false);
  }
  dropBackups();
  return finish(true);
}

}  // namespace quillbyte
