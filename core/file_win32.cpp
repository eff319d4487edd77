// File services on Windows, through the single-byte ("A") entry points.
#include <windows.h>

#include <cstdio>

#include "file_io.h"

namespace quillbyte {

namespace {

// The system's sentence for an error code, without its trailing line break.
std::string Reason(DWORD code) {
  char text[512] = {0};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    text[--length] = 0;
  }
  if (length == 0) std::snprintf(text, sizeof text, "system error %lu", code);
  return text;
}

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

bool IdentityOfHandle(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity.Volume = info.dwVolumeSerialNumber;
  identity.Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

void FileBlock::Release() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  if (mapping_ != 0) CloseHandle(AsHandle(mapping_));
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  data_ = nullptr;
  size_ = 0;
  kind_ = Kind::None;
  mapping_ = 0;
  handle_ = -1;
}

const unsigned char* FileBlock::Data() const {
  if (data_ == nullptr && mapping_ != 0) {
    data_ = static_cast<const unsigned char*>(
        MapViewOfFile(AsHandle(mapping_), FILE_MAP_READ, 0, 0, 0));
  }
  return data_;
}

bool ReadWholeFile(const char* path, FileBlock& block, uint32_t& count, std::string& error) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "cannot read source " + Quoted(path) + ": it is a folder, not a file";
    return false;
  }
  // Others may read the source but not change it while it is being embedded.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot open source " + Quoted(path) + ": " + Reason(GetLastError());
    return false;
  }
  FileBlock loaded;
  loaded.handle_ = FromHandle(file);
  IdentityOfHandle(file, loaded.identity_);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    error = "cannot read source " + Quoted(path) + ": " + Reason(GetLastError());
    return false;
  }
  if (static_cast<uint64_t>(size.QuadPart) > 0xFFFFFFFFull) {
    error = "source " + Quoted(path) + " is too large: an object module holds less than 4 GiB";
    return false;
  }
  loaded.size_ = static_cast<uint32_t>(size.QuadPart);
  if (loaded.size_ > 0) {
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
      error = "cannot read source " + Quoted(path) + ": " + Reason(GetLastError());
      return false;
    }
    loaded.mapping_ = FromHandle(mapping);
    loaded.kind_ = FileBlock::Kind::Mapped;
  }

  block.Swap(loaded);
  count = block.size_;
  return true;
}

bool IdentityOf(const char* path, FileIdentity& identity) {
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOfHandle(file, identity);
  CloseHandle(file);
  return known;
}

std::string FreeNameBeside(const std::string& name) {
  static LONG counter = 0;
  const std::string::size_type cut = name.find_last_of("/\\:");
  const std::string folder = cut == std::string::npos ? "" : name.substr(0, cut + 1);
  for (;;) {
    char tail[64];
    std::snprintf(tail, sizeof tail, ".qb%lx-%lx-%lx.tmp", GetCurrentProcessId(), GetTickCount(),
                  static_cast<unsigned long>(InterlockedIncrement(&counter)));
    std::string candidate = folder + tail;
    // Any failure to see a file there will do: creating it decides in the end.
    if (GetFileAttributesA(candidate.c_str()) == INVALID_FILE_ATTRIBUTES) return candidate;
  }
}

bool PendingFile::Write(const void* data, size_t size, std::string& error) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size < (size_t{1} << 26) ? static_cast<DWORD>(size) : (DWORD{1} << 26);
    DWORD put = 0;
    if (!WriteFile(AsHandle(handle_), next, chunk, &put, nullptr) || put == 0) {
      error = "cannot write " + Quoted(finalName_) + ": " + Reason(GetLastError());
      return false;
    }
    next += put;
    size -= put;
  }
  return true;
}

bool PendingFile::WriteBlock(const FileBlock& block, std::string& error) {
  // Views of a few MiB at a time (a multiple of the 64 KiB allocation
  // granularity, as view offsets must be).
  constexpr uint32_t kWindow = 1u << 26;
  for (uint32_t offset = 0; offset < block.size_;) {
    const uint32_t length = block.size_ - offset < kWindow ? block.size_ - offset : kWindow;
    const void* view =
        MapViewOfFile(AsHandle(block.mapping_), FILE_MAP_READ, 0, offset, length);
    if (view == nullptr) {
      error = "cannot read the source: " + Reason(GetLastError());
      return false;
    }
    const bool written = Write(view, length, error);
    UnmapViewOfFile(view);
    if (!written) return false;
    offset += length;
  }
  return true;
}

CreateResult CreateNewFile(const std::string& name, intptr_t& handle, std::string& reason) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    handle = FromHandle(file);
    return CreateResult::Created;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS) return CreateResult::NameTaken;
  reason = Reason(code);
  return CreateResult::Failed;
}

bool CloseFile(intptr_t handle, std::string& reason) {
  if (CloseHandle(AsHandle(handle))) return true;
  reason = Reason(GetLastError());
  return false;
}

bool FileExists(const std::string& name) {
  return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  reason = Reason(GetLastError());
  return false;
}

bool RemoveFile(const std::string& name) { return DeleteFileA(name.c_str()) != 0; }

}  // namespace quillbyte
