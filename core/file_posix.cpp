// File services on POSIX systems.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file_io.h"

namespace quillbyte {

namespace {

std::string Reason(int code) { return std::strerror(code); }

// Largest content a block can hold: its size is a 32-bit count.
constexpr uint64_t kMaxBlockSize = 0xFFFFFFFFu;

bool ReadAll(int fd, std::vector<unsigned char>& content) {
  unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (content.size() + static_cast<size_t>(got) > kMaxBlockSize) {
      errno = EFBIG;
      return false;
    }
    content.insert(content.end(), buffer, buffer + got);
  }
}

}  // namespace

void FileBlock::Release() {
  if (kind_ == Kind::Mapped) {
    munmap(const_cast<unsigned char*>(data_), size_);
  } else if (kind_ == Kind::Allocated) {
    std::free(const_cast<unsigned char*>(data_));
  }
  if (handle_ >= 0) close(static_cast<int>(handle_));
  data_ = nullptr;
  size_ = 0;
  kind_ = Kind::None;
  handle_ = -1;
}

const unsigned char* FileBlock::Data() const { return data_; }

bool ReadWholeFile(const char* path, FileBlock& block, uint32_t& count, std::string& error) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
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

  FileBlock loaded;
  loaded.handle_ = fd;
  loaded.identity_.Volume = static_cast<uint64_t>(info.st_dev);
  loaded.identity_.Index = static_cast<uint64_t>(info.st_ino);
  if (S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > kMaxBlockSize) {
      error = "source " + Quoted(path) + " is too large: an object module holds less than 4 GiB";
      return false;
    }
    loaded.size_ = static_cast<uint32_t>(info.st_size);
    if (loaded.size_ > 0) {
      // Mapping costs nothing until the pages are touched, and WriteBlock
      // usually copies file to file without touching them.
      void* address = mmap(nullptr, loaded.size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (address == MAP_FAILED) {
        error = "cannot read source " + Quoted(path) + ": " + Reason(errno);
        return false;
      }
      loaded.data_ = static_cast<const unsigned char*>(address);
      loaded.kind_ = FileBlock::Kind::Mapped;
    }
  } else {
    // Pipes and devices cannot be mapped: read them to their end.
    std::vector<unsigned char> content;
    if (!ReadAll(fd, content)) {
      error = errno == EFBIG
                  ? "source " + Quoted(path) + " is too large: an object module holds less than 4 GiB"
                  : "cannot read source " + Quoted(path) + ": " + Reason(errno);
      return false;
    }
    if (!content.empty()) {
      void* copy = std::malloc(content.size());
      if (copy == nullptr) {
        error = "not enough memory to read source " + Quoted(path);
        return false;
      }
      std::memcpy(copy, content.data(), content.size());
      loaded.data_ = static_cast<const unsigned char*>(copy);
      loaded.kind_ = FileBlock::Kind::Allocated;
    }
    loaded.size_ = static_cast<uint32_t>(content.size());
  }

  block.Swap(loaded);
  count = block.size_;
  return true;
}

bool IdentityOf(const char* path, FileIdentity& identity) {
  struct stat info;
  if (stat(path, &info) != 0) return false;
  identity.Volume = static_cast<uint64_t>(info.st_dev);
  identity.Index = static_cast<uint64_t>(info.st_ino);
  return true;
}

std::string FreeNameBeside(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::string::size_type slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const auto ticks = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  for (;;) {
    char tail[64];
    std::snprintf(tail, sizeof tail, ".qb%lx-%llx-%u.tmp", static_cast<unsigned long>(getpid()),
                  ticks & 0xFFFFFFFFull, counter++);
    std::string candidate = folder + tail;
    struct stat info;
    // Any failure to see a file there will do: creating it decides in the end.
    if (lstat(candidate.c_str(), &info) != 0) return candidate;
  }
}

bool PendingFile::Write(const void* data, size_t size, std::string& error) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    // Large writes are split: some systems cap a single write near 2 GiB.
    const size_t chunk = size < (size_t{1} << 30) ? size : (size_t{1} << 30);
    const ssize_t put = write(static_cast<int>(handle_), next, chunk);
    if (put < 0) {
      if (errno == EINTR) continue;
      error = "cannot write " + Quoted(finalName_) + ": " + Reason(errno);
      return false;
    }
    next += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool PendingFile::WriteBlock(const FileBlock& block, std::string& error) {
  if (block.kind_ != FileBlock::Kind::Mapped) return Write(block.data_, block.size_, error);
  off64_t from = 0;
  const off64_t size = block.size_;
  while (from < size) {
    const ssize_t copied = copy_file_range(static_cast<int>(block.handle_), &from,
                                           static_cast<int>(handle_), nullptr,
                                           static_cast<size_t>(size - from), 0);
    if (copied > 0) continue;
    if (copied < 0 && errno == EINTR) continue;
    if (copied == 0) {
      error = "cannot read the source: it became shorter while it was being read";
      return false;
    }
    if (from == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                      errno == EOPNOTSUPP || errno == EBADF)) {
      // No file-to-file copy between these two files: write from the mapping.
      return Write(block.data_, block.size_, error);
    }
    error = "cannot write " + Quoted(finalName_) + ": " + Reason(errno);
    return false;
  }
  return true;
}

CreateResult CreateNewFile(const std::string& name, intptr_t& handle, std::string& reason) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    handle = fd;
    return CreateResult::Created;
  }
  if (errno == EEXIST) return CreateResult::NameTaken;
  reason = Reason(errno);
  return CreateResult::Failed;
}

bool CloseFile(intptr_t handle, std::string& reason) {
  if (close(static_cast<int>(handle)) == 0) return true;
  reason = Reason(errno);
  return false;
}

bool FileExists(const std::string& name) {
  struct stat info;
  return lstat(name.c_str(), &info) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  reason = Reason(errno);
  return false;
}

bool RemoveFile(const std::string& name) { return unlink(name.c_str()) == 0; }

}  // namespace quillbyte
