// Looking at paths and listing folders on Windows, through the wide ("W")
// calls and the full paths the file layer uses: every name arrives exactly as
// the file system spells it, and "aux" or "nul.txt" in a folder is a name,
// not a device.
#include <windows.h>

#include "folder_walk.h"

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
  if (GetFileType(file) != FILE_TYPE_DISK) {
    info.Kind = EntryKind::Other;
    info.What = "a device";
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

bool ListFolder(const std::string& folder,
                const std::function<bool(const std::string& name, const PathInfo& info)>& each,
                std::string& error) {
  const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  const std::string prefix = ends ? folder : folder + kPathSeparator;
  std::wstring pattern;
  if (!WideFromUtf8(folder, pattern)) {
    error = "cannot read the folder " + QuotedShown(folder) + ": the name is not valid UTF-8";
    return false;
  }
  pattern = SystemNameOf(folder);
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;  // a drive's root lists no "." either
    error = "cannot read the folder " + QuotedShown(folder) + ": " + SystemReason(code);
    return false;
  }
  bool listed = true;
  for (bool more = true; more; more = FindNextFileW(search, &found) != 0) {
    const std::wstring wideName = found.cFileName;
    if (wideName == L"." || wideName == L"..") continue;
    std::string name;
    if (!Utf8FromWide(wideName, name)) {
      error = "cannot read the folder " + QuotedShown(folder) +
              ": it holds a name that is not valid Unicode (an unpaired surrogate)";
      listed = false;
      break;
    }
    PathInfo info;
    const DWORD attributes = found.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // Links are followed, and folders need their identity.
      info = InspectPath(prefix + name);
    } else {
      info.Kind = EntryKind::File;
    }
    if (!each(name, info)) {
      FindClose(search);
      return true;
    }
  }
  if (listed && GetLastError() != ERROR_NO_MORE_FILES) {
    error = "cannot read the folder " + QuotedShown(folder) + ": " + SystemReason(GetLastError());
    listed = false;
  }
  FindClose(search);
  return listed;
}

}  // namespace quillbyte
