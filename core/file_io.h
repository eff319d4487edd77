// The few file services the core needs, with one implementation per platform
// (file_posix.cpp, file_win32.cpp): read a source from start to end, write new
// files under temporary names beside their final names, and move finished files
// over their names together. File names are UTF-8 on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillbyte {

// The file-name part of path as the file system spells it: on Windows the
// case its entry was made with ("A.txt" for "a.TXT"), and its long name for
// a short one; elsewhere, and when the system does not say, as it stands.
std::string SpelledFileName(const std::string& path);

// Identifies a file on its volume, so that two names of one file compare equal.
struct FileIdentity {
  uint64_t Volume = 0;
  uint64_t Index = 0;
  bool operator==(const FileIdentity& other) const {
    return Volume == other.Volume && Index == other.Index;
  }
};

// Identity of the file at path (links followed); false when there is none.
bool IdentityOf(const std::string& path, FileIdentity& identity);

// The size the system gives for the file at path (links followed); false
// when it gives none.
bool FileSizeOf(const std::string& path, uint64_t& size);

// Whether two names a run writes would end up as one file, also when neither
// exists yet: "g.inc" and "./g.inc", two spellings of one folder, and on
// Windows names that differ only in case.
bool NameTheSameFile(const std::string& first, const std::string& second);

// Why the system would store name under another spelling or as something else
// than a file (on Windows: a trailing dot or blank, a device name such as
// "con.obj"); empty when it keeps the name as it stands.
std::string NameProblem(const std::string& name);

// Reads a small file (an argument file) whole; false with why.
bool ReadSmallFile(const std::string& path, std::string& text, std::string& why);

// What stands at a name that a run is about to write.
enum class TargetState {
  Absent,       // nothing: the name is free
  Replaceable,  // a regular file (or a link to one) that may be replaced
  ReadOnly,     // a regular file the user may not write
  NotAFile,     // a folder, device, pipe, socket or broken link
};
// Looks at name; for NotAFile, what says what stands there ("a folder").
TargetState InspectTarget(const std::string& name, std::string& what);

// A source file, read once from its start to its end. Pipes, devices and
// files whose size the system does not know are read to their end too.
class SourceReader {
 public:
  SourceReader() = default;
  ~SourceReader() { Close(); }
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  bool Open(const std::string& path, std::string& error);
  // Opens a file that must be a regular file (a bundle's, which the walk
  // found to be one): never waits for a pipe's writer, and refuses what the
  // open handle shows to be anything else, as when the file was replaced by
  // a pipe or a device after the walk.
  bool OpenRegular(const std::string& path, std::string& error);
  // The process's standard input, shown as "standard input" in messages.
  bool OpenStandardInput(std::string& error);
  void Close();
  // Reads the next bytes, up to capacity of them, into buffer; got is 0 at
  // the end. The caller checks the count against KnownSize().
  bool Read(void* buffer, size_t capacity, size_t& got, std::string& error);
  // Whether the open source is the file with this identity (one an output
  // name stands for).
  bool Is(const FileIdentity& identity) const;
  // Takes over an open handle (the platform files' Open does this).
  bool Adopt(intptr_t handle, const FileIdentity& identity, bool sizeKnown, uint64_t size);
  const std::string& Path() const { return path_; }
  // Whether PendingFile::AppendSource last failed for this source's sake (a
  // read, a size), not the written file's.
  bool Faulted() const { return faulted_; }
  // The size the system reported for a regular file; 0 where it knows none.
  uint64_t KnownSize() const { return sizeKnown_ ? expectedSize_ : 0; }

 private:
  friend class PendingFile;
  std::string path_;
  intptr_t handle_ = -1;
  uint64_t expectedSize_ = 0;  // size the system reported, for regular files
  bool sizeKnown_ = false;     // a regular file with a size above 0
  bool faulted_ = false;
  FileIdentity identity_;  // on Windows asked of the handle only when needed
  // On Windows, the file's index once Is has asked for it: each file is
  // compared with every output that exists already.
  mutable bool indexKnown_ = false;
  mutable uint64_t index_ = 0;
};

// The error of work that was stopped on request before its end.
constexpr const char* kStopped = "stopped before the end; nothing was changed";

// Whether finished files are brought to the disk before they are moved over
// their names (and the folder after): a crash then leaves the earlier or the
// new set, never a file of zeros. Builds that can run again may skip it.
enum class Durability { Synced, Unsynced };

// A new file under a temporary name in the folder of its final name:
// "<final name>.<random>.tmp". Nothing changes under the final name until
// CommitTogether moves it there; a file dropped before that is removed, also
// when the process is interrupted (see RemoveTemporariesOnInterrupt).
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() { Discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool Create(const std::string& finalName, std::string& error);
  bool Write(const void* data, size_t size, std::string& error);
  // Writes over bytes already written, at offset from the file's start.
  bool WriteAt(uint64_t offset, const void* data, size_t size, std::string& error);
  // Appends what is left of the source, in pieces of constant size (or file
  // to file inside the system where it can). Refuses a source of more than
  // limit bytes as soon as it passes it; count receives the bytes appended.
  // pieceDone, if given, is told the count after every piece; when it returns
  // false, the appending stops there and fails with error set to kStopped.
  // seen, if given, is shown every piece as it passes (the bytes then always
  // pass through the process).
  bool AppendSource(SourceReader& source, uint64_t limit, uint64_t& count, std::string& error,
                    const std::function<bool(uint64_t count)>& pieceDone = nullptr,
                    const std::function<void(const char* bytes, size_t size)>& seen = nullptr);
  // Reads back size bytes written at offset from the file's start.
  bool ReadAt(uint64_t offset, void* data, size_t size, std::string& error);
  // Drops what was written from offset on; the next Write goes there.
  bool CutTo(uint64_t offset, std::string& error);
  // Closes the file, first bringing its data to the disk when asked to.
  bool Finish(Durability durability, std::string& error);
  // Closes and removes the temporary file, if any.
  void Discard();
  const std::string& TemporaryName() const { return temporaryName_; }
  // A file whose earlier version already holds the same bytes is left as it
  // is at the commit (its time stamp too), so that build tools see no change.
  void KeepEarlierIfSame() { keepIfSame_ = true; }

 private:
  friend class Commit;
  std::string finalName_;
  std::string temporaryName_;
  intptr_t handle_ = -1;
  int slot_ = -1;  // entry in the interrupt clean-up list
  bool keepIfSame_ = false;
};

// Moves finished files over their final names, all or none: a file that was
// replaced is put back when a later one cannot follow. An earlier file stays
// under its name until the new one takes its place (it is kept by a second
// link meanwhile, never renamed away), and runs that commit into the same
// folder at the same time take turns, so each leaves a matching set.
bool CommitTogether(const std::vector<PendingFile*>& files, Durability durability,
                    std::string& error);

// From now on, an interrupt (Ctrl-C, SIGTERM, SIGHUP; on Windows Ctrl-C,
// Ctrl-Break and closing the console) removes the temporary files of the run
// under way before the process ends as it would have (on Windows with the
// status STATUS_CONTROL_C_EXIT). An interrupt that comes while a set of files
// is being moved into place waits until the set is complete or rolled back.
void RemoveTemporariesOnInterrupt();

#ifdef _WIN32
// The system's sentence for a Windows error code.
std::string SystemReason(unsigned long code);
// A name as the system's file calls take it (the full "\\?\" path), for
// file services outside this layer, such as walking a folder.
std::wstring SystemNameOf(const std::string& name);
#endif

}  // namespace quillbyte
