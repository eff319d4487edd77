// File services on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "file_io.h"
#include "file_platform.h"
#include "text.h"

namespace quillbyte {

namespace {

std::string Reason(int code) { return std::strerror(code); }

// Pieces of the source that pass through the process, when the system
// cannot copy file to file itself.
constexpr size_t kPieceSize = size_t{1} << 20;
// Pieces copied file to file inside the system: as large as those read and
// written, so that progress is told and a stop is seen as often.
constexpr size_t kCopyPieceSize = kPieceSize;

// Copying file to file inside the system, where the system offers it; the
// portable build reads and writes through the process on every system.
#if defined(__linux__) && !defined(QUILLBYTE_PORTABLE_IO)
constexpr bool kCopyInsideSystem = true;
ssize_t CopyInsideSystem(int from, int to, size_t size) {
  return copy_file_range(from, nullptr, to, nullptr, size, 0);
}
#else
constexpr bool kCopyInsideSystem = false;
ssize_t CopyInsideSystem(int, int, size_t) {
  errno = ENOSYS;
  return -1;
}
#endif

// Whether the file lives on a file system whose files report a size that
// says nothing of their content (proc, sysfs and the like): such files are
// read to their end, however long they say they are.
bool SizeIsMadeUp(int fd) {
#ifdef __linux__
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  // The magic numbers of proc, sysfs, debugfs, tracefs, securityfs, configfs,
  // cgroup and cgroup2.
  const unsigned long kPseudoFileSystems[] = {0x9fa0,     0x62656572, 0x64626720, 0x74726163,
                                              0x73636673, 0x62656570, 0x27e0eb,   0x63677270};
  for (unsigned long magic : kPseudoFileSystems) {
    if (static_cast<unsigned long>(info.f_type) == magic) return true;
  }
#else
  (void)fd;
#endif
  return false;
}

// The signals after which the run cleans up and ends.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : kInterrupts) sigaddset(&set, number);
  return set;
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
  action.sa_mask = InterruptSet();
  for (int number : kInterrupts) {
    struct sigaction previous;
    // A signal the caller's parent chose to ignore stays ignored.
    if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

void DeferInterrupts() {
  const sigset_t set = InterruptSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void AllowInterrupts() {
  // A signal that came meanwhile is handled here.
  const sigset_t set = InterruptSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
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

std::string SpelledFileName(const std::string& path) { return path.substr(FileNameStart(path)); }

bool FileSizeOf(const std::string& path, uint64_t& size) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

namespace {
// What stands at a name that is no regular file, as messages say it.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}
}  // namespace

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
    const bool writable =
        (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(name.c_str(), W_OK) == 0;
    return writable ? TargetState::Replaceable : TargetState::ReadOnly;
  }
  what = KindOf(info.st_mode);
  return TargetState::NotAFile;
}

namespace {
// Files such as those of /proc report size 0 and still have content, and
// those of /sys report 4096 whatever they hold: only a size above 0 on a real
// file system is taken as known.
bool AdoptDescriptor(SourceReader& reader, int fd, const struct stat& info) {
  const FileIdentity identity{static_cast<uint64_t>(info.st_dev),
                              static_cast<uint64_t>(info.st_ino)};
  const bool known = S_ISREG(info.st_mode) && info.st_size > 0 && !SizeIsMadeUp(fd);
  return reader.Adopt(fd, identity, known, static_cast<uint64_t>(info.st_size));
}
}  // namespace

bool SourceReader::Is(const FileIdentity& identity) const { return identity_ == identity; }

void SourceReader::Close() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

bool SourceReader::Read(void* buffer, size_t capacity, size_t& got, std::string& error) {
  for (;;) {
    const ssize_t done = read(static_cast<int>(handle_), buffer, capacity);
    if (done >= 0) {
      got = static_cast<size_t>(done);
      return true;
    }
    if (errno == EINTR) continue;
    error = "cannot read source " + QuotedShown(path_) + ": " + Reason(errno);
    return false;
  }
}

bool SourceReader::Open(const std::string& path, std::string& error) {
  Close();
  path_ = path;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open source " + QuotedShown(path) + ": " + Reason(errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    error = "cannot read source " + QuotedShown(path) + ": " + Reason(errno);
    close(fd);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "cannot read source " + QuotedShown(path) + ": it is a folder, not a file";
    close(fd);
    return false;
  }
  return AdoptDescriptor(*this, fd, info);
}

bool SourceReader::OpenRegular(const std::string& path, std::string& error) {
  Close();
  path_ = path;
  // Without O_NONBLOCK, opening a pipe put where the file was would wait for
  // a writer that never comes.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = "cannot open source " + QuotedShown(path) + ": " + Reason(errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    error = "cannot read source " + QuotedShown(path) + ": " + Reason(errno);
    close(fd);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "cannot read source " + QuotedShown(path) + ": it is " + KindOf(info.st_mode) +
            " now, not a file; was it replaced while the bundle was being made?";
    close(fd);
    return false;
  }
  // Reads wait as usual (a file system may make them wait).
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = "cannot read source " + QuotedShown(path) + ": " + Reason(errno);
    close(fd);
    return false;
  }
  return AdoptDescriptor(*this, fd, info);
}

bool SourceReader::OpenStandardInput(std::string& error) {
  Close();
  path_ = "standard input";
  const int fd = fcntl(0, F_DUPFD_CLOEXEC, 0);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    error = "cannot read standard input: " + Reason(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "cannot read standard input: it is a folder, not a file";
    close(fd);
    return false;
  }
  return AdoptDescriptor(*this, fd, info);
}

bool PendingFile::Write(const void* data, size_t size, std::string& error) {
  int code = 0;
  if (WriteAll(static_cast<int>(handle_), static_cast<const char*>(data), size, code)) return true;
  error = "cannot write " + QuotedShown(finalName_) + ": " + Reason(code);
  return false;
}

bool PendingFile::WriteAt(uint64_t offset, const void* data, size_t size, std::string& error) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = pwrite(static_cast<int>(handle_), next, size, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      error = "cannot write " + QuotedShown(finalName_) + ": " + Reason(errno);
      return false;
    }
    next += put;
    offset += static_cast<uint64_t>(put);
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool PendingFile::ReadAt(uint64_t offset, void* data, size_t size, std::string& error) {
  char* next = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = pread(static_cast<int>(handle_), next, size, static_cast<off_t>(offset));
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      error = "cannot read back " + QuotedShown(finalName_) + ": " +
              (got < 0 ? Reason(errno) : std::string("it is shorter than written"));
      return false;
    }
    next += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool PendingFile::CutTo(uint64_t offset, std::string& error) {
  const int fd = static_cast<int>(handle_);
  if (ftruncate(fd, static_cast<off_t>(offset)) != 0 ||
      lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error = "cannot write " + QuotedShown(finalName_) + ": " + Reason(errno);
    return false;
  }
  return true;
}

bool PendingFile::AppendSource(SourceReader& source, uint64_t limit, uint64_t& count,
                               std::string& error,
                               const std::function<bool(uint64_t count)>& pieceDone,
                               const std::function<void(const char* bytes, size_t size)>& seen) {
  const auto goOn = [&] {
    if (!pieceDone || pieceDone(count)) return true;
    error = kStopped;
    return false;
  };
  const int from = static_cast<int>(source.handle_);
  const int to = static_cast<int>(handle_);
  count = 0;
  source.faulted_ = false;
  if (source.sizeKnown_) {
    if (source.expectedSize_ > limit) {
      error = SourceTooLarge(source.path_);
      source.faulted_ = true;
      return false;
    }
  }
  if (source.sizeKnown_ && kCopyInsideSystem && !seen) {
    // File to file inside the system: the bytes never pass through here.
    while (count < source.expectedSize_) {
      const uint64_t left = source.expectedSize_ - count;
      const ssize_t copied =
          CopyInsideSystem(from, to, left < kCopyPieceSize ? left : kCopyPieceSize);
      if (copied > 0) {
        count += static_cast<uint64_t>(copied);
        if (!goOn()) return false;
        continue;
      }
      if (copied == 0) {
        error = SourceBecameShorter(source.path_);
        source.faulted_ = true;
        return false;
      }
      if (errno == EINTR) continue;
      if (count == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                         errno == EOPNOTSUPP || errno == EBADF || errno == EPERM)) {
        break;  // no such copy between these two files: read and write below
      }
      source.faulted_ = errno == EIO;
      error = (errno == EIO ? "cannot read source " + QuotedShown(source.path_)
                            : "cannot write " + QuotedShown(finalName_)) +
              ": " + Reason(errno);
      return false;
    }
  }
  // What the system could not copy, and whatever follows the reported size.
  // (Left uninitialised: only the pages a read fills are ever touched.)
  const std::unique_ptr<char[]> piece(new char[kPieceSize]);
  for (;;) {
    const ssize_t got = read(from, piece.get(), kPieceSize);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = "cannot read source " + QuotedShown(source.path_) + ": " + Reason(errno);
      source.faulted_ = true;
      return false;
    }
    count += static_cast<uint64_t>(got);
    if (count > limit) {
      error = SourceTooLarge(source.path_);
      source.faulted_ = true;
      return false;
    }
    if (seen) seen(piece.get(), static_cast<size_t>(got));
    if (!Write(piece.get(), static_cast<size_t>(got), error)) return false;
    if (!goOn()) return false;
  }
  if (source.sizeKnown_ && count < source.expectedSize_) {
    error = SourceBecameShorter(source.path_);
    source.faulted_ = true;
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
  const std::unique_ptr<char[]> piece(new char[kPieceSize]);
  bool copied = true;
  int code = 0;
  for (;;) {
    const ssize_t got = read(in, piece.get(), kPieceSize);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      code = errno;
      copied = false;
      break;
    }
    if (!WriteAll(out, piece.get(), static_cast<size_t>(got), code)) {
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

bool TakeAccessOf(const std::string& name, intptr_t handle, std::string& reason) {
  // The earlier file itself, not what a link points to: a link that is
  // replaced leaves a new file with the usual permissions, as cp makes them.
  struct stat info;
  if (lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  // Read and write permissions only: set-user-ID, set-group-ID and sticky
  // bits are never carried over to new content.
  if (fchmod(static_cast<int>(handle), info.st_mode & 0777) == 0) return true;
  reason = "cannot give it the permissions of the earlier file: " + Reason(errno);
  return false;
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

bool SyncFolder(const std::string& folder, std::string& reason) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reason = Reason(errno);
    return false;
  }
  // Some file systems cannot sync a folder: their entries are written as made.
  const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  if (!synced) reason = Reason(errno);
  close(fd);
  return synced;
}

bool FilesHoldSameBytes(const std::string& first, const std::string& second) {
  const int a = open(first.c_str(), O_RDONLY | O_CLOEXEC);
  const int b = a < 0 ? -1 : open(second.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat infoA, infoB;
  bool same = b >= 0 && fstat(a, &infoA) == 0 && fstat(b, &infoB) == 0 && S_ISREG(infoA.st_mode) &&
              S_ISREG(infoB.st_mode) && infoA.st_size == infoB.st_size;
  std::vector<char> pieceA(65536), pieceB(65536);
  while (same) {
    const ssize_t gotA = read(a, pieceA.data(), pieceA.size());
    if (gotA <= 0) {
      same = gotA == 0;
      break;
    }
    size_t gotB = 0;
    while (gotB < static_cast<size_t>(gotA)) {
      const ssize_t more = read(b, pieceB.data() + gotB, static_cast<size_t>(gotA) - gotB);
      if (more <= 0) break;
      gotB += static_cast<size_t>(more);
    }
    same =
        gotB == static_cast<size_t>(gotA) && std::memcmp(pieceA.data(), pieceB.data(), gotB) == 0;
  }
  if (a >= 0) close(a);
  if (b >= 0) close(b);
  return same;
}

bool FileNamesMatch(const std::string& first, const std::string& second) { return first == second; }

std::string NameProblem(const std::string&) { return ""; }

bool ReadSmallFile(const std::string& path, std::string& text, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = Reason(errno);
    return false;
  }
  text.clear();
  char piece[65536];
  for (;;) {
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      why = Reason(errno);
      close(fd);
      return false;
    }
    text.append(piece, static_cast<size_t>(got));
    if (text.size() > kLargestSmallFile) {
      why = kSmallFileTooLarge;
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

intptr_t LockFolder(const std::string& folder, const FileIdentity&, std::string& reason) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reason = Reason(errno);
    return -1;
  }
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // A file system without locks (some network shares): runs cannot take
    // turns there, and the user must know.
    reason = "the folder cannot be locked (" + Reason(errno) + ")";
    close(fd);
    return -1;
  }
  return fd;
}

void UnlockFolder(intptr_t lock) {
  if (lock >= 0) close(static_cast<int>(lock));  // closing releases the lock
}

}  // namespace quillbyte
