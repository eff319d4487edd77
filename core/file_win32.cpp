// File services on Windows. Names arrive as UTF-8 and go to the system's wide
// ("W") entry points, so every name is handled exactly: no look-alike from a
// code page ever stands in for the character the user gave.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "file_io.h"
#include "file_platform.h"

namespace quillbyte {

namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// Pieces of the source passed from file to file.
constexpr DWORD kPieceSize = DWORD{1} << 20;

std::string TooLarge(const std::string& path) {
  return "source " + Quoted(path) + " is too large: an object module holds less than 4 GiB";
}

// The wide form of a name; a name that is not valid UTF-8 becomes one that
// no file can have, so that every call with it fails.
std::wstring Wide(const std::string& name) {
  std::wstring wide;
  if (!WideFromUtf8(name, wide)) return L"<";
  return wide;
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

BOOL WINAPI RemoveListed(DWORD) {
  LockSlots();
  for (Slot& slot : slots) {
    if (!slot.Used) continue;
    if (slot.File != INVALID_HANDLE_VALUE) CloseHandle(slot.File);
    DeleteFileW(slot.Name.c_str());
    slot.Used = false;
  }
  // Left locked: the process ends now, and the run must not go on writing.
  return FALSE;  // the default handler ends the process as usual
}

}  // namespace

std::string SystemReason(unsigned long code) {
  wchar_t text[512] = {0};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, text, 512, nullptr);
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

bool WideFromUtf8(const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<size_t>(length));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), &wide[0], length) == length;
}

bool Utf8FromWide(const std::wstring& wide, std::string& text) {
  text.clear();
  if (wide.empty()) return true;
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                         nullptr);
  if (length <= 0) return false;
  text.resize(static_cast<size_t>(length));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                             static_cast<int>(wide.size()), &text[0], length, nullptr,
                             nullptr) == length;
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
  HANDLE file = CreateFileW(Wide(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOfHandle(file, identity);
  CloseHandle(file);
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

void SourceReader::Close() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

bool SourceReader::Open(const std::string& path, std::string& error) {
  Close();
  path_ = path;
  std::wstring wide;
  if (!WideFromUtf8(path, wide)) {
    error = "cannot open source " + Quoted(path) + ": the name is not valid UTF-8";
    return false;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "cannot read source " + Quoted(path) + ": it is a folder, not a file";
    return false;
  }
  // Others may read the source but not change it while it is being embedded.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot open source " + Quoted(path) + ": " + SystemReason(GetLastError());
    return false;
  }
  handle_ = FromHandle(file);
  IdentityOfHandle(file, identity_);
  LARGE_INTEGER size;
  sizeKnown_ = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
               size.QuadPart > 0;
  expectedSize_ = sizeKnown_ ? static_cast<uint64_t>(size.QuadPart) : 0;
  return true;
}

bool PendingFile::Write(const void* data, size_t size, std::string& error) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size < (size_t{1} << 26) ? static_cast<DWORD>(size) : (DWORD{1} << 26);
    DWORD put = 0;
    SetLastError(ERROR_SUCCESS);
    if (!WriteFile(AsHandle(handle_), next, chunk, &put, nullptr) || put == 0) {
      error = "cannot write " + Quoted(finalName_) + ": " + LastReason();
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
    error = "cannot write " + Quoted(finalName_) + ": " + LastReason();
    return false;
  }
  const bool written = Write(data, size, error);
  SetFilePointerEx(AsHandle(handle_), end, nullptr, FILE_BEGIN);
  return written;
}

bool PendingFile::AppendSource(SourceReader& source, uint64_t limit, uint64_t& count,
                               std::string& error) {
  count = 0;
  if (source.sizeKnown_ && source.expectedSize_ > limit) {
    error = TooLarge(source.path_);
    return false;
  }
  std::vector<char> piece(kPieceSize);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(AsHandle(source.handle_), piece.data(), kPieceSize, &got, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;
      error = "cannot read source " + Quoted(source.path_) + ": " + SystemReason(code);
      return false;
    }
    if (got == 0) break;
    count += got;
    if (count > limit) {
      error = TooLarge(source.path_);
      return false;
    }
    if (!Write(piece.data(), got, error)) return false;
  }
  if (source.sizeKnown_ && count < source.expectedSize_) {
    error = "cannot read source " + Quoted(source.path_) +
            ": the source changed (it became shorter) while it was being read";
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
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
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
  HANDLE probe = CreateFileW(from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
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
void TakeAccessOf(const std::string&, intptr_t) {}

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
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  reason = LastReason();
  return false;
}

bool RemoveFile(const std::string& name) { return DeleteFileW(Wide(name).c_str()) != 0; }

// Moves are written through (MOVEFILE_WRITE_THROUGH): nothing more to do.
void SyncFolder(const std::string&) {}

intptr_t LockFolder(const std::string& folder) {
  // Folders cannot be locked on Windows: a named mutex per folder stands in,
  // named after a hash of the folder's full path.
  wchar_t full[32768];
  const DWORD length = GetFullPathNameW(Wide(folder).c_str(), 32768, full, nullptr);
  uint64_t hash = 14695981039346656037ull;
  for (DWORD k = 0; k < length && k < 32768; ++k) {
    hash = (hash ^ static_cast<uint64_t>(towlower(full[k]))) * 1099511628211ull;
  }
  wchar_t name[64];
  swprintf(name, 64, L"Local\\quillbyte-commit-%016llx", static_cast<unsigned long long>(hash));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return -1;
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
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
