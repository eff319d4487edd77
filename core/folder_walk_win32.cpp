// Looking at paths and listing folders on Windows, through the wide ("W")
// calls and the full paths the file layer uses: every name arrives exactly as
// the file system spells it, and "aux" or "nul.txt" in a folder is a name,
// not a device.
#include <windows.h>

#include <vector>

#include "folder_walk.h"
#include "text.h"

namespace quillbyte {

namespace {

PathInfo UnknownInfo(const std::string& reason) {
  PathInfo info;
  info.Kind = EntryKind::Unknown;
  info.What = reason;
  return info;
}

}  // namespace

PathInfo InspectPath(const std::string& path) {
  std::wstring check;
  if (!WideFromUtf8(path, check)) return UnknownInfo("the name is not valid UTF-8");
  const std::wstring wide = SystemNameOf(path);
  // Opening follows links; asking for no access works on any file.
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      PathInfo info;
      info.Kind = EntryKind::Broken;
      info.What = code == ERROR_CANT_RESOLVE_FILENAME ? "a symbolic link that leads back to itself"
                                                      : "a symbolic link to nothing";
      return info;
    }
    return UnknownInfo(SystemReason(code));
  }
  PathInfo info;
  BY_HANDLE_FILE_INFORMATION details;
  const DWORD type = GetFileType(file);
  if (type != FILE_TYPE_DISK) {
    info.Kind = EntryKind::Other;
    info.What = type == FILE_TYPE_PIPE ? "a pipe (FIFO)" : "a device";
  } else if (!GetFileInformationByHandle(file, &details)) {
    info = UnknownInfo(SystemReason(GetLastError()));
  } else if (details.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    info.Kind = EntryKind::Folder;
    info.Identity.Volume = details.dwVolumeSerialNumber;
    info.Identity.Index =
        (static_cast<uint64_t>(details.nFileIndexHigh) << 32) | details.nFileIndexLow;
  } else {
    info.Kind = EntryKind::File;
  }
  CloseHandle(file);
  return info;
}

bool ListFolder(const std::string& folder, const FileIdentity& identity,
                const std::function<bool(const std::string& name, const PathInfo& info)>& each,
                std::string& error) {
  const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  const std::string prefix = ends ? folder : folder + kPathSeparator;
  std::wstring check;
  if (!WideFromUtf8(folder, check)) {
    error = "cannot read the folder " + QuotedShown(folder) + ": the name is not valid UTF-8";
    return false;
  }
  // One handle for the folder, read many entries at a time, each with its
  // file index: a folder in it that is no link is on the folder's own volume,
  // so its identity needs no call of its own (asking a handle for its volume
  // takes milliseconds under Wine).
  HANDLE listing = CreateFileW(SystemNameOf(folder).c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (listing == INVALID_HANDLE_VALUE) {
    error = "cannot read the folder " + QuotedShown(folder) + ": " + SystemReason(GetLastError());
    return false;
  }
  std::vector<LONGLONG> buffer(size_t{64} << 10 >> 3);  // aligned as the entries need
  const DWORD bufferSize = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
  bool listed = true;
  bool more = true;
  std::string name;  // one for all the entries
  while (listed && more) {
    if (!GetFileInformationByHandleEx(listing, FileIdBothDirectoryInfo, buffer.data(),
                                      bufferSize)) {
      const DWORD code = GetLastError();
      // A drive's root lists no "." either, and may so list nothing.
      if (code != ERROR_NO_MORE_FILES && code != ERROR_FILE_NOT_FOUND) {
        error = "cannot read the folder " + QuotedShown(folder) + ": " + SystemReason(code);
        listed = false;
      }
      break;
    }
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const WCHAR* wideName = found->FileName;
      const size_t wideLength = found->FileNameLength / sizeof(WCHAR);
      const bool dots = wideLength > 0 && wideLength <= 2 && wideName[0] == L'.' &&
                        (wideLength == 1 || wideName[1] == L'.');
      if (!dots) {
        if (!Utf8FromWide(wideName, wideLength, name)) {
          error = "cannot read the folder " + QuotedShown(folder) +
                  ": it holds a name that is not valid Unicode (an unpaired surrogate)";
          listed = false;
          break;
        }
        PathInfo info;
        const DWORD attributes = found->FileAttributes;
        const uint64_t index = static_cast<uint64_t>(found->FileId.QuadPart);
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            ((attributes & FILE_ATTRIBUTE_DIRECTORY) && index == 0)) {
          // Links are followed (to another volume, maybe), and a file system
          // that keeps no file indexes is asked the long way.
          info = InspectPath(prefix + name);
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
          info.Kind = EntryKind::Folder;
          info.Identity.Volume = identity.Volume;
          info.Identity.Index = index;
        } else {
          info.Kind = EntryKind::File;
          info.SizeKnown = true;
          info.Size = static_cast<uint64_t>(found->EndOfFile.QuadPart);
        }
        if (!each(name, info)) {
          more = false;
          break;
        }
      }
      if (found->NextEntryOffset == 0) break;
      at += found->NextEntryOffset;
    }
  }
  CloseHandle(listing);
  return listed;
}

}  // namespace quillbyte
