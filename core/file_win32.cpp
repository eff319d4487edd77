// File services on Windows. Names arrive as UTF-8 and go to the system's wide
// ("W") entry points, so every name is handled exactly: no look-alike from a
// code page ever stands in for the character the user gave.
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "file_io.h"
#include "file_platform.h"
#include "text.h"

namespace quillbyte {

namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// Pieces of the source passed from file to file.
constexpr DWORD kPieceSize = DWORD{1} << 20;

// The full path of name, its "." and ".." parts resolved, as the system's
// own path rules would give it but with every part kept as it stands: the
// system would turn "nul.txt" into the device and drop a trailing dot.
// Returns the root ("C:" or "\\server\share") and the rest ("\a\b").
bool SplitFullPath(std::wstring path, std::wstring& root, std::wstring& rest) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    const size_t server = path.find(L'\\', 2);
    if (server == std::wstring::npos) return false;
    size_t share = path.find(L'\\', server + 1);
    if (share == std::wstring::npos) share = path.size();
    root = path.substr(0, share);
    rest = path.substr(share);
  } else if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
    root = path.substr(0, 2);
    rest = path.substr(2);
  } else {
    // Relative to the current folder (or, for "\x" and "C:x", to its drive).
    // Asked for its length first: a buffer for the longest path, cleared for
    // every name, was much of the cost of a bundle of many small files.
    const DWORD room = GetCurrentDirectoryW(0, nullptr);
    if (room == 0) return false;
    std::wstring base(room, L'\0');
    const DWORD length = GetCurrentDirectoryW(room, &base[0]);
    if (length == 0 || length >= room) return false;
    base.resize(length);
    if (path.size() >= 2 && path[1] == L':') {
      // "C:x": only the current folder's own drive is known here.
      if (base.size() < 2 || towupper(base[0]) != towupper(path[0]) || base[1] != L':')
        return false;
      path = path.substr(2);
    }
    if (!SplitFullPath(base, root, rest)) return false;
    if (!path.empty() && path[0] == L'\\') {
      rest = path;
    } else {
      rest += L'\\';
      rest += path;
    }
  }
  // One pass, with no string per part: every name of a bundle comes
  // through here, and under Wine each allocation counts.
  std::wstring resolved;
  resolved.reserve(rest.size());
  for (size_t start = 0; start <= rest.size();) {
    size_t end = rest.find(L'\\', start);
    if (end == std::wstring::npos) end = rest.size();
    const wchar_t* part = rest.data() + start;
    const size_t length = end - start;
    start = end + 1;
    if (length == 0 || (length == 1 && part[0] == L'.')) continue;
    if (length == 2 && part[0] == L'.' && part[1] == L'.') {
      const size_t last = resolved.rfind(L'\\');
      if (last != std::wstring::npos) resolved.resize(last);
      continue;
    }
    resolved += L'\\';
    resolved.append(part, length);
  }
  rest = std::move(resolved);
  if (rest.empty()) rest = L"\\";
  return true;
}

// The name as the system's file calls take it: the full path behind "\\?\",
// so that the system takes every name as it stands ("nul.txt" is a file
// there, not the device) and long paths work. A name that is not valid UTF-8
// becomes one that no file can have, so that every call with it fails.
// FullWide does the same for a name converted already: every file of a
// bundle is opened by a name that needs converting once, not twice.
std::wstring FullWide(std::wstring wide) {
  if (wide.empty()) return L"<";
  if (wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
  std::wstring root, rest;
  if (!SplitFullPath(wide, root, rest)) return wide;
  if (root.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + root.substr(2) + rest;
  return L"\\\\?\\" + root + rest;
}

std::wstring Wide(const std::string& name) {
  std::wstring wide;
  if (!WideFromUtf8(name, wide)) return L"<";
  return FullWide(std::move(wide));
}

// Windows refuses the files of a folder to others while they are open, also
// for a moment to a virus scanner or another run that only looks at them: a
// call that meets such a file tries again for a short while.
template <typename Call>
bool Retrying(Call call) {
  for (int attempt = 0;; ++attempt) {
    if (call()) return true;
    const DWORD code = GetLastError();
    if (attempt >= 40 || (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION &&
                          code != ERROR_LOCK_VIOLATION)) {
      SetLastError(code);
      return false;
    }
    Sleep(attempt < 10 ? 5 : 25);
  }
}

// The reason for the last error, or for a call that failed without one.
std::string LastReason() {
  const DWORD code = GetLastError();
  return code == ERROR_SUCCESS ? std::string("the system wrote nothing (is the disk full?)")
                               : SystemReason(code);
}

bool IdentityOfHandle(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity.Volume = info.dwVolumeSerialNumber;
  identity.Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// --- The interrupt clean-up list -------------------------------------------
// The console's control handler runs on a thread of its own: the list is
// guarded by a lock, and the handler closes a file before removing it.
constexpr int kSlots = 16;
struct Slot {
  bool Used = false;
  std::wstring Name;
  HANDLE File = INVALID_HANDLE_VALUE;
};
Slot slots[kSlots];
CRITICAL_SECTION slotLock;
INIT_ONCE slotLockReady = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitSlotLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&slotLock);
  return TRUE;
}

void LockSlots() {
  InitOnceExecuteOnce(&slotLockReady, InitSlotLock, nullptr, nullptr);
  EnterCriticalSection(&slotLock);
}

void UnlockSlots() { LeaveCriticalSection(&slotLock); }

// Held while a set of files is moved into place: an interrupt waits for it.
CRITICAL_SECTION commitLock;
INIT_ONCE commitLockReady = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitCommitLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&commitLock);
  return TRUE;
}

CRITICAL_SECTION* CommitLock() {
  InitOnceExecuteOnce(&commitLockReady, InitCommitLock, nullptr, nullptr);
  return &commitLock;
}

BOOL WINAPI RemoveListed(DWORD) {
  // Left locked: the process ends now, and the run must not go on writing.
  EnterCriticalSection(CommitLock());
  LockSlots();
  for (Slot& slot : slots) {
    if (!slot.Used) continue;
    if (slot.File != INVALID_HANDLE_VALUE) CloseHandle(slot.File);
    DeleteFileW(slot.Name.c_str());
    slot.Used = false;
  }
  // The status Windows gives a program that Ctrl-C ended.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

std::wstring SystemNameOf(const std::string& name) { return Wide(name); }

std::string SystemReason(unsigned long code) {
  wchar_t text[512] = {0};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, 512, nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                        text[length - 1] == L' ' || text[length - 1] == L'.')) {
    text[--length] = 0;
  }
  std::string reason;
  if (length == 0 || !Utf8FromWide(text, reason)) {
    char number[48];
    std::snprintf(number, sizeof number, "system error %lu", code);
    reason = number;
  }
  return reason;
}

int RegisterTemporary(const std::string& name, intptr_t handle) {
  LockSlots();
  int found = -1;
  for (int k = 0; k < kSlots && found < 0; ++k) {
    if (slots[k].Used) continue;
    slots[k].Used = true;
    slots[k].Name = Wide(name);
    slots[k].File = handle == -1 ? INVALID_HANDLE_VALUE : AsHandle(handle);
    found = k;
  }
  UnlockSlots();
  return found;
}

void UpdateTemporary(int slot, intptr_t handle) {
  if (slot < 0 || slot >= kSlots) return;
  LockSlots();
  slots[slot].File = handle == -1 ? INVALID_HANDLE_VALUE : AsHandle(handle);
  UnlockSlots();
}

void UnregisterTemporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  LockSlots();
  slots[slot].Used = false;
  slots[slot].File = INVALID_HANDLE_VALUE;
  UnlockSlots();
}

void RemoveTemporariesOnInterrupt() { SetConsoleCtrlHandler(RemoveListed, TRUE); }

void DeferInterrupts() { EnterCriticalSection(CommitLock()); }

void AllowInterrupts() { LeaveCriticalSection(CommitLock()); }

uint32_t RandomNumber() {
  static LONG counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint32_t mixed = static_cast<uint32_t>(now.QuadPart) * 2654435761u ^
                   GetCurrentProcessId() * 40503u ^
                   static_cast<uint32_t>(InterlockedIncrement(&counter)) * 2246822519u;
  mixed ^= mixed >> 15;
  return mixed;
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
  HANDLE file =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOfHandle(file, identity);
  CloseHandle(file);
  return known;
}

std::string SpelledFileName(const std::string& path) {
  const std::string typed = path.substr(FileNameStart(path));
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(Wide(path).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return typed;
  FindClose(search);
  std::string spelled;
  return Utf8FromWide(entry.cFileName, spelled) && !spelled.empty() ? spelled : typed;
}

bool FileSizeOf(const std::string& path, uint64_t& size) {
  const std::wstring wide = Wide(path);
  // The name's attributes come without opening the file, which under Wine
  // costs several times as much; a link is opened to reach its target.
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &attributes)) return false;
  if (!(attributes.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    size = (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    return true;
  }
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILE_STANDARD_INFO standard;
  const bool known =
      GetFileType(file) == FILE_TYPE_DISK &&
      GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
      !standard.Directory;
  CloseHandle(file);
  if (known) size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  return known;
}

TargetState InspectTarget(const std::string& name, std::string& what) {
  const std::wstring wide = Wide(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TargetState::Absent;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    what = "a folder";
    return TargetState::NotAFile;
  }
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (type != FILE_TYPE_DISK) {
      what = "a device";
      return TargetState::NotAFile;
    }
  }
  return (attributes & FILE_ATTRIBUTE_READONLY) ? TargetState::ReadOnly : TargetState::Replaceable;
}

bool SourceReader::Is(const FileIdentity& identity) const {
  if (handle_ == -1) return false;
  // The file's index alone is cheap to learn: the whole identity is asked
  // for only when the index matches.
  if (!indexKnown_) {
    IO_STATUS_BLOCK status;
    FILE_INTERNAL_INFORMATION index;
    if (NtQueryInformationFile(AsHandle(handle_), &status, &index, sizeof index,
                               FileInternalInformation) == 0) {
      index_ = static_cast<uint64_t>(index.IndexNumber.QuadPart);
      indexKnown_ = true;
    }
  }
  if (indexKnown_ && index_ != identity.Index) return false;
  FileIdentity own;
  return IdentityOfHandle(AsHandle(handle_), own) && own == identity;
}

void SourceReader::Close() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

bool SourceReader::Read(void* buffer, size_t capacity, size_t& got, std::string& error) {
  DWORD count = 0;
  const DWORD asked = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
  if (!ReadFile(AsHandle(handle_), buffer, asked, &count, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
      got = 0;
      return true;
    }
    error = "cannot read source " + QuotedShown(path_) + ": " + SystemReason(code);
    return false;
  }
  got = count;
  return true;
}

bool SourceReader::OpenStandardInput(std::string& error) {
  Close();
  path_ = "standard input";
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE own = INVALID_HANDLE_VALUE;
  if (input == nullptr || input == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &own, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    error = "cannot read standard input: " + LastReason();
    return false;
  }
  FileIdentity identity;
  IdentityOfHandle(own, identity);
  LARGE_INTEGER size;
  const bool known =
      GetFileType(own) == FILE_TYPE_DISK && GetFileSizeEx(own, &size) && size.QuadPart > 0;
  return Adopt(FromHandle(own), identity, known, known ? static_cast<uint64_t>(size.QuadPart) : 0);
}

namespace {

// A source opened for reading: others may read it but not change it while it
// is being embedded. kind is the handle's file type.
HANDLE OpenSourceHandle(const std::string& path, DWORD& kind, std::string& error) {
  std::wstring wide;
  if (!WideFromUtf8(path, wide)) {
    error = "cannot open source " + QuotedShown(path) + ": the name is not valid UTF-8";
    return INVALID_HANDLE_VALUE;
  }
  wide = FullWide(std::move(wide));
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // A folder cannot be opened this way; it is looked for only then, as
    // each look goes through the whole path again.
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error = "cannot read source " + QuotedShown(path) + ": it is a folder, not a file";
    } else {
      error = "cannot open source " + QuotedShown(path) + ": " + SystemReason(code);
    }
    return INVALID_HANDLE_VALUE;
  }
  kind = GetFileType(file);
  return file;
}

}  // namespace

bool SourceReader::Open(const std::string& path, std::string& error) {
  Close();
  path_ = path;
  DWORD kind = FILE_TYPE_UNKNOWN;
  HANDLE file = OpenSourceHandle(path, kind, error);
  if (file == INVALID_HANDLE_VALUE) return false;
  // No identity yet: asking for it costs more than the rest of the file's
  // reading under Wine (the volume's serial number comes from another
  // process), and Is needs it only for a file that an output may be.
  const FileIdentity identity;
  LARGE_INTEGER size;
  const bool known = kind == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0;
  return Adopt(FromHandle(file), identity, known, known ? static_cast<uint64_t>(size.QuadPart) : 0);
}

bool SourceReader::OpenRegular(const std::string& path, std::string& error) {
  Close();
  path_ = path;
  DWORD kind = FILE_TYPE_UNKNOWN;
  HANDLE file = OpenSourceHandle(path, kind, error);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The handle, not the name, tells what was opened: a device or a pipe put
  // where the file was is no file on a disk. Its standard information tells
  // a folder and gives the size in one call, without the volume's serial
  // number that the whole file information would ask for.
  FILE_STANDARD_INFO standard;
  if (kind != FILE_TYPE_DISK) {
    error = "cannot read source " + QuotedShown(path) + ": it is " +
            (kind == FILE_TYPE_PIPE ? "a pipe (FIFO)" : "a device") +
            " now, not a file; was it replaced while the bundle was being made?";
  } else if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    error = "cannot read source " + QuotedShown(path) + ": " + LastReason();
  } else if (standard.Directory) {
    error = "cannot read source " + QuotedShown(path) + ": it is a folder, not a file";
  } else {
    const FileIdentity identity;
    const uint64_t size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    return Adopt(FromHandle(file), identity, size > 0, size);
  }
  CloseHandle(file);
  return false;
}

bool PendingFile::Write(const void* data, size_t size, std::string& error) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size < (size_t{1} << 26) ? static_cast<DWORD>(size) : (DWORD{1} << 26);
    DWORD put = 0;
    SetLastError(ERROR_SUCCESS);
    if (!WriteFile(AsHandle(handle_), next, chunk, &put, nullptr) || put == 0) {
      error = "cannot write " + QuotedShown(finalName_) + ": " + LastReason();
      return false;
    }
    next += put;
    size -= put;
  }
  return true;
}

bool PendingFile::WriteAt(uint64_t offset, const void* data, size_t size, std::string& error) {
  LARGE_INTEGER at, end;
  at.QuadPart = static_cast<LONGLONG>(offset);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(AsHandle(handle_), zero, &end, FILE_CURRENT) ||
      !SetFilePointerEx(AsHandle(handle_), at, nullptr, FILE_BEGIN)) {
    error = "cannot write " + QuotedShown(finalName_) + ": " + LastReason();
    return false;
  }
  const bool written = Write(data, size, error);
  SetFilePointerEx(AsHandle(handle_), end, nullptr, FILE_BEGIN);
  return written;
}

bool PendingFile::ReadAt(uint64_t offset, void* data, size_t size, std::string& error) {
  LARGE_INTEGER at, end;
  at.QuadPart = static_cast<LONGLONG>(offset);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(AsHandle(handle_), zero, &end, FILE_CURRENT) ||
      !SetFilePointerEx(AsHandle(handle_), at, nullptr, FILE_BEGIN)) {
    error = "cannot read back " + QuotedShown(finalName_) + ": " + LastReason();
    return false;
  }
  char* next = static_cast<char*>(data);
  bool read = true;
  while (read && size > 0) {
    const DWORD chunk = size < (size_t{1} << 26) ? static_cast<DWORD>(size) : (DWORD{1} << 26);
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), next, chunk, &got, nullptr) || got == 0) {
      error = "cannot read back " + QuotedShown(finalName_) + ": " +
              (got == 0 ? std::string("it is shorter than written") : LastReason());
      read = false;
    }
    next += got;
    size -= got;
  }
  SetFilePointerEx(AsHandle(handle_), end, nullptr, FILE_BEGIN);
  return read;
}

bool PendingFile::CutTo(uint64_t offset, std::string& error) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(AsHandle(handle_), at, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(AsHandle(handle_))) {
    error = "cannot write " + QuotedShown(finalName_) + ": " + LastReason();
    return false;
  }
  return true;
}

bool PendingFile::AppendSource(SourceReader& source, uint64_t limit, uint64_t& count,
                               std::string& error,
                               const std::function<bool(uint64_t count)>& pieceDone,
                               const std::function<void(const char* bytes, size_t size)>& seen) {
  count = 0;
  source.faulted_ = false;
  if (source.sizeKnown_ && source.expectedSize_ > limit) {
    error = SourceTooLarge(source.path_);
    source.faulted_ = true;
    return false;
  }
  // One buffer for all the sources a thread reads: a new one per file made
  // a bundle of many small files several times slower under Wine.
  thread_local std::vector<char> piece;
  piece.resize(kPieceSize);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(AsHandle(source.handle_), piece.data(), kPieceSize, &got, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;
      error = "cannot read source " + QuotedShown(source.path_) + ": " + SystemReason(code);
      source.faulted_ = true;
      return false;
    }
    if (got == 0) break;
    count += got;
    if (count > limit) {
      error = SourceTooLarge(source.path_);
      source.faulted_ = true;
      return false;
    }
    if (seen) seen(piece.data(), got);
    if (!Write(piece.data(), got, error)) return false;
    if (pieceDone && !pieceDone(count)) {
      error = kStopped;
      return false;
    }
  }
  if (source.sizeKnown_ && count < source.expectedSize_) {
    error = SourceBecameShorter(source.path_);
    source.faulted_ = true;
    return false;
  }
  return true;
}

CreateResult CreateNewFile(const std::string& name, intptr_t& handle, std::string& reason) {
  std::wstring wide;
  if (!WideFromUtf8(name, wide)) {
    reason = "the name is not valid UTF-8";
    return CreateResult::Failed;
  }
  HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    handle = FromHandle(file);
    return CreateResult::Created;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS) return CreateResult::NameTaken;
  reason = SystemReason(code);
  return CreateResult::Failed;
}

CreateResult LinkOrCopy(const std::string& existing, const std::string& newName,
                        std::string& reason) {
  const std::wstring from = Wide(existing), to = Wide(newName);
  // A file another program holds open without sharing cannot be replaced:
  // say so now, before any second name is made that could not be removed.
  HANDLE probe = INVALID_HANDLE_VALUE;
  const bool free = Retrying([&] {
    probe =
        CreateFileW(from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return probe != INVALID_HANDLE_VALUE;
  });
  if (!free) {
    reason = SystemReason(GetLastError());
    return CreateResult::Failed;
  }
  CloseHandle(probe);
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return CreateResult::Created;
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return CreateResult::NameTaken;
  // A file system without links: copy the earlier file.
  if (CopyFileW(from.c_str(), to.c_str(), TRUE)) return CreateResult::Created;
  code = GetLastError();
  if (code == ERROR_FILE_EXISTS) return CreateResult::NameTaken;
  reason = SystemReason(code);
  return CreateResult::Failed;
}

// The new file's attributes are the system's; a read-only earlier file is
// never replaced, and access lists follow the folder.
bool TakeAccessOf(const std::string&, intptr_t, std::string&) { return true; }

bool SyncFile(intptr_t handle, std::string& reason) {
  if (FlushFileBuffers(AsHandle(handle))) return true;
  reason = LastReason();
  return false;
}

bool CloseFile(intptr_t handle, std::string& reason) {
  if (CloseHandle(AsHandle(handle))) return true;
  reason = LastReason();
  return false;
}

bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason) {
  const std::wstring source = Wide(from), target = Wide(to);
  if (Retrying([&] {
        return MoveFileExW(source.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      })) {
    return true;
  }
  reason = LastReason();
  return false;
}

bool RemoveFile(const std::string& name) {
  const std::wstring wide = Wide(name);
  return Retrying([&] { return DeleteFileW(wide.c_str()) != 0; });
}

// Moves are written through (MOVEFILE_WRITE_THROUGH): nothing more to do.
bool SyncFolder(const std::string&, std::string&) { return true; }

bool FilesHoldSameBytes(const std::string& first, const std::string& second) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE a =
      CreateFileW(Wide(first).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE b = a == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE
                                       : CreateFileW(Wide(second).c_str(), GENERIC_READ, share,
                                                     nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER sizeA, sizeB;
  bool same = b != INVALID_HANDLE_VALUE && GetFileType(a) == FILE_TYPE_DISK &&
              GetFileType(b) == FILE_TYPE_DISK && GetFileSizeEx(a, &sizeA) &&
              GetFileSizeEx(b, &sizeB) && sizeA.QuadPart == sizeB.QuadPart;
  std::vector<char> pieceA(65536), pieceB(65536);
  while (same) {
    DWORD gotA = 0, gotB = 0;
    if (!ReadFile(a, pieceA.data(), 65536, &gotA, nullptr) ||
        !ReadFile(b, pieceB.data(), 65536, &gotB, nullptr) || gotA != gotB) {
      same = false;
    } else if (gotA == 0) {
      break;
    } else {
      same = std::memcmp(pieceA.data(), pieceB.data(), gotA) == 0;
    }
  }
  if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
  if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
  return same;
}

bool FileNamesMatch(const std::string& first, const std::string& second) {
  std::wstring a, b;
  if (!WideFromUtf8(first, a) || !WideFromUtf8(second, b)) return first == second;
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::string NameProblem(const std::string& name) {
  // Each part of the path, as the system would read it.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == "." || part == ".." || (part.size() == 2 && part[1] == ':'))
      continue;
    if (part.back() == '.' || part.back() == ' ') {
      return "Windows would drop the " + std::string(part.back() == '.' ? "dot" : "blank") +
             " at the end of " + QuotedShown(part);
    }
    // "con", "nul.txt", "COM1.obj": names of devices, whatever the extension.
    std::string stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const bool numbered = stem.size() == 4 &&
                          (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
                          stem[3] >= '1' && stem[3] <= '9';
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || numbered ||
        stem == "CONIN$" || stem == "CONOUT$") {
      return QuotedShown(part) +
             " is the name of a device on Windows, which programs could not open as a file";
    }
  }
  return "";
}

bool ReadSmallFile(const std::string& path, std::string& text, std::string& why) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = LastReason();
    return false;
  }
  text.clear();
  char piece[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, piece, sizeof piece, &got, nullptr)) {
      why = LastReason();
      CloseHandle(file);
      return false;
    }
    if (got == 0) break;
    text.append(piece, got);
    if (text.size() > kLargestSmallFile) {
      why = kSmallFileTooLarge;
      CloseHandle(file);
      return false;
    }
  }
  CloseHandle(file);
  return true;
}

intptr_t LockFolder(const std::string&, const FileIdentity& identity, std::string& reason) {
  // Folders cannot be locked on Windows: a named mutex per folder stands in,
  // named after the folder's identity, so that every spelling of it (case,
  // links, short names) takes the same one.
  wchar_t name[80];
  swprintf(name, 80, L"Local\\quillbyte-commit-%016llx-%016llx",
           static_cast<unsigned long long>(identity.Volume),
           static_cast<unsigned long long>(identity.Index));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) {
    reason = LastReason();
    return -1;
  }
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    reason = LastReason();
    CloseHandle(mutex);
    return -1;
  }
  return FromHandle(mutex);
}

void UnlockFolder(intptr_t lock) {
  if (lock == -1) return;
  ReleaseMutex(AsHandle(lock));
  CloseHandle(AsHandle(lock));
}

}  // namespace quillbyte
