// File services on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "file_io.h"
#include "file_platform.h"

namespace quillbyte {

namespace {

std::string Reason(int code) { return std::strerror(code); }

// Pieces of the source that pass through the process, when the system
// cannot copy file to file itself.
constexpr size_t kPieceSize = size_t{1} << 20;

std::string TooLarge(const std::string& path) {
  return "source " + Quoted(path) + " is too large: an object module holds less than 4 GiB";
}

std::string BecameShorter(const std::string& path) {
  return "cannot read source " + Quoted(path) +
         ": the source changed (it became shorter) while it was being read";
}

// --- The interrupt clean-up list -------------------------------------------
// Filled and emptied by the run, read by the signal handler: fixed storage,
// and a slot is marked used only once its name is complete.
constexpr int kSlots = 16;
struct Slot {
  std::atomic<int> Used{0};
  char Name[4096];
};
Slot slots[kSlots];

void RemoveListed(int signalNumber) {
  for (Slot& slot : slots) {
    if (slot.Used.load() != 0) unlink(slot.Name);
  }
  // End the way the signal would have ended the process.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

bool WriteAll(int fd, const char* next, size_t size, int& code) {
  while (size > 0) {
    // Large writes are split: some systems cap a single write near 2 GiB.
    const size_t chunk = size < (size_t{1} << 30) ? size : (size_t{1} << 30);
    const ssize_t put = write(fd, next, chunk);
    if (put < 0) {
      if (errno == EINTR) continue;
      code = errno;
      return false;
    }
    next += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

int RegisterTemporary(const std::string& name, intptr_t) {
  if (name.size() >= sizeof slots[0].Name) return -1;
  for (int k = 0; k < kSlots; ++k) {
    if (slots[k].Used.load() != 0) continue;
    std::memcpy(slots[k].Name, name.c_str(), name.size() + 1);
    slots[k].Used.store(1);
    return k;
  }
  return -1;
}

void UpdateTemporary(int, intptr_t) {}

void UnregisterTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].Used.store(0);
}

void RemoveTemporariesOnInterrupt() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveListed;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&action.sa_mask, number);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction previous;
    // A signal the caller's parent chose to ignore stays ignored.
    if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

uint32_t RandomNumber() {
  static std::mt19937 generator{std::random_device{}() ^ static_cast<unsigned>(getpid())};
  return static_cast<uint32_t>(generator());
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  identity.Volume = static_cast<uint64_t>(info.st_dev);
  identity.Index = static_cast<uint64_t>(info.st_ino);
  return true;
}

TargetState InspectTarget(const std::string& name, std::string& what) {
  struct stat info;
  if (lstat(name.c_str(), &info) != 0) return TargetState::Absent;
  if (S_ISLNK(info.st_mode) && stat(name.c_str(), &info) != 0) {
    what = "a symbolic link to nothing";
    return TargetState::NotAFile;
  }
  if (S_ISREG(info.st_mode)) {
    // Root may write anything, but a file without write bits is still one
    // its owner marked read-only.
    const bool writable = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                          access(name.c_str(), W_OK) == 0;
    return writable ? TargetState::Replaceable : TargetState::ReadOnly;
  }
  if (S_ISDIR(info.st_mode)) {
    what = "a folder";
  } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    what = "a device";
  } else if (S_ISFIFO(info.st_mode)) {
    what = "a pipe (FIFO)";
  } else if (S_ISSOCK(info.st_mode)) {
    what = "a socket";
  } else {
    what = "not a regular file";
  }
  return TargetState::NotAFile;
}

void SourceReader::Close() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

bool SourceReader::Open(const std::string& path, std::string& error) {
  Close();
  path_ = path;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open source " + Quoted(path) + ": " + Reason(errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    error = "cannot read source " + Quoted(path) + ": " + Reason(errno);
    close(fd);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "cannot read source " + Quoted(path) + ": it is a folder, not a file";
    close(fd);
    return false;
  }
  handle_ = fd;
  identity_.Volume = static_cast<uint64_t>(info.st_dev);
  identity_.Index = static_cast<uint64_t>(info.st_ino);
  // Files such as those of /proc report size 0 and still have content: only
  // a size above 0 is taken as known.
  sizeKnown_ = S_ISREG(info.st_mode) && info.st_size > 0;
  expectedSize_ = sizeKnown_ ? static_cast<uint64_t>(info.st_size) : 0;
  return true;
}

bool PendingFile::Write(const void* data, size_t size, std::string& error) {
  int code = 0;
  if (WriteAll(static_cast<int>(handle_), static_cast<const char*>(data), size, code)) return true;
  error = "cannot write " + Quoted(finalName_) + ": " + Reason(code);
  return false;
}

bool PendingFile::WriteAt(uint64_t offset, const void* data, size_t size, std::string& error) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = pwrite(static_cast<int>(handle_), next, size, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      error = "cannot write " + Quoted(finalName_) + ": " + Reason(errno);
      return false;
    }
    next += put;
    offset += static_cast<uint64_t>(put);
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool PendingFile::AppendSource(SourceReader& source, uint64_t limit, uint64_t& count,
                               std::string& error) {
  const int from = static_cast<int>(source.handle_);
  const int to = static_cast<int>(handle_);
  count = 0;
  if (source.sizeKnown_) {
    if (source.expectedSize_ > limit) {
      error = TooLarge(source.path_);
      return false;
    }
    // File to file inside the system: the bytes never pass through here.
    while (count < source.expectedSize_) {
      const uint64_t left = source.expectedSize_ - count;
      const ssize_t copied = copy_file_range(from, nullptr, to, nullptr,
                                             left < (uint64_t{1} << 30) ? left : (size_t{1} << 30), 0);
      if (copied > 0) {
        count += static_cast<uint64_t>(copied);
        continue;
      }
      if (copied == 0) {
        error = BecameShorter(source.path_);
        return false;
      }
      if (errno == EINTR) continue;
      if (count == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                         errno == EOPNOTSUPP || errno == EBADF || errno == EPERM)) {
        break;  // no such copy between these two files: read and write below
      }
      error = (errno == EIO ? "cannot read source " + Quoted(source.path_)
                            : "cannot write " + Quoted(finalName_)) +
              ": " + Reason(errno);
      return false;
    }
  }
  // What the system could not copy, and whatever follows the reported size.
  std::vector<char> piece(kPieceSize);
  for (;;) {
    const ssize_t got = read(from, piece.data(), piece.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = "cannot read source " + Quoted(source.path_) + ": " + Reason(errno);
      return false;
    }
    count += static_cast<uint64_t>(got);
    if (count > limit) {
      error = TooLarge(source.path_);
      return false;
    }
    if (!Write(piece.data(), static_cast<size_t>(got), error)) return false;
  }
  if (source.sizeKnown_ && count < source.expectedSize_) {
    error = BecameShorter(source.path_);
    return false;
  }
  return true;
}

CreateResult CreateNewFile(const std::string& name, intptr_t& handle, std::string& reason) {
  const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    handle = fd;
    return CreateResult::Created;
  }
  if (errno == EEXIST) return CreateResult::NameTaken;
  reason = Reason(errno);
  return CreateResult::Failed;
}

CreateResult LinkOrCopy(const std::string& existing, const std::string& newName,
                        std::string& reason) {
  // The link names the entry itself: a symbolic link is kept as a link.
  if (link(existing.c_str(), newName.c_str()) == 0) return CreateResult::Created;
  if (errno == EEXIST) return CreateResult::NameTaken;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != EXDEV) {
    reason = Reason(errno);
    return CreateResult::Failed;
  }
  // A file system without links: copy the earlier file.
  const int in = open(existing.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    reason = Reason(errno);
    return CreateResult::Failed;
  }
  const int out = open(newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const int code = errno;
    close(in);
    if (code == EEXIST) return CreateResult::NameTaken;
    reason = Reason(code);
    return CreateResult::Failed;
  }
  std::vector<char> piece(kPieceSize);
  bool copied = true;
  int code = 0;
  for (;;) {
    const ssize_t got = read(in, piece.data(), piece.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      code = errno;
      copied = false;
      break;
    }
    if (!WriteAll(out, piece.data(), static_cast<size_t>(got), code)) {
      copied = false;
      break;
    }
  }
  close(in);
  if (copied && fsync(out) != 0) {
    code = errno;
    copied = false;
  }
  if (close(out) != 0 && copied) {
    code = errno;
    copied = false;
  }
  if (!copied) {
    unlink(newName.c_str());
    reason = Reason(code);
    return CreateResult::Failed;
  }
  return CreateResult::Created;
}

void TakeAccessOf(const std::string& name, intptr_t handle) {
  struct stat info;
  if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    fchmod(static_cast<int>(handle), info.st_mode & 07777);
  }
}

bool SyncFile(intptr_t handle, std::string& reason) {
  if (fsync(static_cast<int>(handle)) == 0 || errno == EINVAL || errno == EROFS) return true;
  reason = Reason(errno);
  return false;
}

bool CloseFile(intptr_t handle, std::string& reason) {
  if (close(static_cast<int>(handle)) == 0) return true;
  reason = Reason(errno);
  return false;
}

bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  reason = Reason(errno);
  return false;
}

bool RemoveFile(const std::string& name) { return unlink(name.c_str()) == 0; }

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

intptr_t LockFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return fd;
}

void UnlockFolder(intptr_t lock) {
  if (lock >= 0) close(static_cast<int>(lock));  // closing releases the lock
}

}  // namespace quillbyte
