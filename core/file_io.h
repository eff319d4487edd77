// The few file services the core needs, with one implementation per platform
// (file_posix.cpp, file_win32.cpp): read a whole file, write a file through a
// temporary name in its folder, replace and remove files by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillbyte {

// A file name as messages show it.
inline std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// Identifies a file on its volume, so that two names of one file compare equal.
struct FileIdentity {
  uint64_t Volume = 0;
  uint64_t Index = 0;
  bool operator==(const FileIdentity& other) const {
    return Volume == other.Volume && Index == other.Index;
  }
};

// A whole file's content, read-only. Regular files are mapped rather than
// copied, so the bytes sit in memory once at most; the file stays open (and, on
// Windows, closed to writers) while the block lives. On Windows the whole view
// is made only when Data() is asked for: PendingFile::WriteBlock walks the
// file through small views, so a 32-bit process can embed files larger than
// its free address space.
class FileBlock {
 public:
  FileBlock() = default;
  ~FileBlock() { Release(); }
  FileBlock(const FileBlock&) = delete;
  FileBlock& operator=(const FileBlock&) = delete;

  // The content, or null when it cannot be mapped whole.
  const unsigned char* Data() const;
  uint32_t Size() const { return size_; }
  const FileIdentity& Identity() const { return identity_; }
  void Release();
  // Takes what other holds, and gives other what this held.
  void Swap(FileBlock& other);

 private:
  friend bool ReadWholeFile(const char*, FileBlock&, uint32_t&, std::string&);
  friend class PendingFile;
  mutable const unsigned char* data_ = nullptr;
  uint32_t size_ = 0;
  FileIdentity identity_;
  enum class Kind { None, Mapped, Allocated } kind_ = Kind::None;
  intptr_t handle_ = -1;   // open file
  intptr_t mapping_ = 0;   // Windows mapping object
};

// Reads the whole file at path into block and its size into count. On failure
// returns false, leaves block and count as they were and says why in error.
bool ReadWholeFile(const char* path, FileBlock& block, uint32_t& count, std::string& error);

// Identity of the file at path; false when there is no such file.
bool IdentityOf(const char* path, FileIdentity& identity);

// A new file under a temporary name in the folder of its final name. Nothing
// exists under the final name until Replace() moves it there; a file that is
// dropped before that is removed.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() { Discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool Create(const std::string& finalName, std::string& error);
  bool Write(const void* data, size_t size, std::string& error);
  // Appends a whole block; where the system can copy file to file itself, the
  // bytes never pass through this process.
  bool WriteBlock(const FileBlock& block, std::string& error);
  // Closes the file; the data is then complete under the temporary name.
  bool Close(std::string& error);
  // Moves the closed file over its final name, replacing any file there.
  bool Replace(std::string& error);
  // Closes and removes the temporary file, if any.
  void Discard();
  const std::string& TemporaryName() const { return temporaryName_; }

 private:
  std::string finalName_;
  std::string temporaryName_;
  intptr_t handle_ = -1;
};

// Platform primitives under PendingFile.
enum class CreateResult { Created, NameTaken, Failed };
CreateResult CreateNewFile(const std::string& name, intptr_t& handle, std::string& reason);
bool CloseFile(intptr_t handle, std::string& reason);

// A name that is free now, in the folder of name (for temporaries and backups).
std::string FreeNameBeside(const std::string& name);
bool FileExists(const std::string& name);
// Renames from over to, replacing a file there; says why not in reason.
bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason);
bool RemoveFile(const std::string& name);

}  // namespace quillbyte
