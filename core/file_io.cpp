// The platform-neutral part of the file services: temporary names, pending
// files and the all-or-nothing commit, over the primitives of file_platform.h.
#include "file_io.h"

#include <algorithm>
#include <cstdio>

#include "file_platform.h"
#include "text.h"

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

bool NameTheSameFile(const std::string& first, const std::string& second) {
  if (first == second) return true;
  FileIdentity a, b;
  if (IdentityOf(first, a) && IdentityOf(second, b)) return a == b;
  // Not both there yet: the same folder and the same name in it.
  FileIdentity folderA, folderB;
  if (!IdentityOf(FolderOf(first), folderA) || !IdentityOf(FolderOf(second), folderB)) {
    return false;
  }
  return folderA == folderB &&
         FileNamesMatch(first.substr(FileNameStart(first)), second.substr(FileNameStart(second)));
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
        if (!TakeAccessOf(finalName, handle_, reason)) {
          error = "cannot create " + QuotedShown(finalName) + ": " + reason;
          Discard();
          return false;
        }
        return true;
      case CreateResult::NameTaken:
        UnregisterTemporary(slot_);
        slot_ = -1;
        continue;
      case CreateResult::Failed:
        UnregisterTemporary(slot_);
        slot_ = -1;
        error = "cannot create " + QuotedShown(finalName) + ": " + reason;
        return false;
    }
  }
  error = "cannot create " + QuotedShown(finalName) + ": no free temporary name in its folder";
  return false;
}

bool PendingFile::Finish(Durability durability, std::string& error) {
  std::string reason;
  const bool synced = durability == Durability::Unsynced || SyncFile(handle_, reason);
  const intptr_t handle = handle_;
  handle_ = -1;
  UpdateTemporary(slot_, -1);
  std::string closeReason;
  const bool closed = CloseFile(handle, closeReason);
  if (!synced || !closed) {
    error = "cannot write " + QuotedShown(finalName_) + ": " + (synced ? closeReason : reason);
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

bool SourceReader::Adopt(intptr_t handle, const FileIdentity& identity, bool sizeKnown,
                         uint64_t size) {
  handle_ = handle;
  identity_ = identity;
  indexKnown_ = false;
  sizeKnown_ = sizeKnown;
  expectedSize_ = sizeKnown ? size : 0;
  return true;
}

std::string SourceTooLarge(const std::string& path) {
  return "source " + QuotedShown(path) + " is too large: an object module holds less than 4 GiB";
}

std::string SourceBecameShorter(const std::string& path) {
  return "cannot read source " + QuotedShown(path) +
         ": the source changed (it became shorter) while it was being read";
}

// Moving a set of finished files over their names, step by step: lock the
// folders, leave alone what would not change, keep each earlier file by a
// second name, move the new files in (or put everything back), drop the
// second names, bring the folders to the disk.
class Commit {
 public:
  Commit(const std::vector<PendingFile*>& files, Durability durability) : durability_(durability) {
    for (PendingFile* file : files) steps_.push_back({file, "", -1, false});
  }
  ~Commit() { UnlockFolders(); }

  bool Run(std::string& error) {
    if (!LockFolders(error)) return false;
    LeaveUnchangedAlone();
    if (!KeepEarlierFiles(error)) {
      DropBackups();
      return false;
    }
    DeferInterrupts();
    const bool moved = MoveIntoPlace(error);
    DropBackups();
    const bool synced = !moved || SyncFolders(error);
    AllowInterrupts();
    return moved && synced;
  }

 private:
  struct Step {
    PendingFile* File;
    std::string Backup;  // second name of the earlier file, if there was one
    int Slot;            // the backup's entry in the interrupt clean-up list
    bool Moved;
  };
  struct Folder {
    std::string Name;
    FileIdentity Identity;
  };

  // Each folder once, however its names spell it, and always in the same
  // order, so that two runs never wait for each other.
  bool LockFolders(std::string& error) {
    for (const Step& step : steps_) {
      Folder folder{FolderOf(step.File->finalName_), {}};
      if (!IdentityOf(folder.Name, folder.Identity)) {
        error = "cannot write " + QuotedShown(step.File->finalName_) + ": its folder " +
                QuotedShown(folder.Name) + " cannot be found";
        return false;
      }
      const bool known = std::any_of(folders_.begin(), folders_.end(), [&](const Folder& other) {
        return other.Identity == folder.Identity;
      });
      if (!known) folders_.push_back(folder);
    }
    std::sort(folders_.begin(), folders_.end(), [](const Folder& a, const Folder& b) {
      return a.Identity.Volume != b.Identity.Volume ? a.Identity.Volume < b.Identity.Volume
                                                    : a.Identity.Index < b.Identity.Index;
    });
    for (const Folder& folder : folders_) {
      std::string reason;
      const intptr_t lock = LockFolder(folder.Name, folder.Identity, reason);
      if (lock == -1) {
        error = "cannot take turns with other runs writing into " + QuotedShown(folder.Name) +
                ": " + reason + "; nothing was changed";
        return false;
      }
      locks_.push_back(lock);
    }
    return true;
  }

  void UnlockFolders() {
    for (auto lock = locks_.rbegin(); lock != locks_.rend(); ++lock) UnlockFolder(*lock);
    locks_.clear();
  }

  // A file asked to be kept when unchanged, whose earlier version holds the
  // same bytes, is dropped from the set: its name keeps the earlier file.
  void LeaveUnchangedAlone() {
    for (auto step = steps_.begin(); step != steps_.end();) {
      PendingFile& file = *step->File;
      if (file.keepIfSame_ && FilesHoldSameBytes(file.temporaryName_, file.finalName_)) {
        file.Discard();
        step = steps_.erase(step);
      } else {
        ++step;
      }
    }
  }

  // Keeps each earlier file by a second name until the new set is in place.
  bool KeepEarlierFiles(std::string& error) {
    for (Step& step : steps_) {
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
          continue;
        }
        UnregisterTemporary(step.Slot);
        step.Slot = -1;
        if (made == CreateResult::Failed) {
          error = "cannot replace " + QuotedShown(name) + ": " + reason;
          return false;
        }
      }
      if (step.Backup.empty()) {
        error = "cannot replace " + QuotedShown(name) + ": no free name to keep the earlier file";
        return false;
      }
    }
    return true;
  }

  bool MoveIntoPlace(std::string& error) {
    for (Step& step : steps_) {
      PendingFile& file = *step.File;
      std::string reason;
      if (!RenameReplacing(file.temporaryName_, file.finalName_, reason)) {
        error = "cannot replace " + QuotedShown(file.finalName_) + ": " + reason;
        RollBack(error);
        return false;
      }
      file.temporaryName_.clear();
      UnregisterTemporary(file.slot_);
      file.slot_ = -1;
      step.Moved = true;
    }
    return true;
  }

  // Puts back what was replaced already and removes what was new.
  void RollBack(std::string& error) {
    for (Step& step : steps_) {
      if (!step.Moved) continue;
      const std::string& name = step.File->finalName_;
      std::string reason;
      if (step.Backup.empty()) {
        RemoveFile(name);
      } else if (!RenameReplacing(step.Backup, name, reason)) {
        error += "; the earlier " + QuotedShown(name) + " is kept as " + QuotedShown(step.Backup);
        UnregisterTemporary(step.Slot);  // the only copy now: never remove it
        step.Slot = -1;
      } else {
        UnregisterTemporary(step.Slot);
        step.Slot = -1;
      }
      step.Backup.clear();
    }
  }

  void DropBackups() {
    for (Step& step : steps_) {
      if (!step.Backup.empty()) RemoveFile(step.Backup);
      UnregisterTemporary(step.Slot);
      step.Backup.clear();
      step.Slot = -1;
    }
  }

  bool SyncFolders(std::string& error) {
    if (durability_ == Durability::Unsynced) return true;
    for (const Folder& folder : folders_) {
      std::string reason;
      if (!SyncFolder(folder.Name, reason)) {
        error = "the new files are in place, but the folder " + QuotedShown(folder.Name) +
                " could not be brought to the disk (" + reason +
                "): they may be lost if the system stops now";
        return false;
      }
    }
    return true;
  }

  Durability durability_;
  std::vector<Step> steps_;
  std::vector<Folder> folders_;
  std::vector<intptr_t> locks_;
};

bool CommitTogether(const std::vector<PendingFile*>& files, Durability durability,
                    std::string& error) {
  Commit commit(files, durability);
  return commit.Run(error);
}

}  // namespace quillbyte
