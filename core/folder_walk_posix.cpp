// Looking at paths and listing folders on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "folder_walk.h"
#include "text.h"

namespace quillbyte {

namespace {

// Sorts a followed stat result into a kind. Only folders get an identity, from device and inode,
// so two links that reach one folder compare equal. Files leave SizeKnown false, so their size is
// looked up later.
PathInfo InfoOf(const struct stat& status) {
  PathInfo info;
  if (S_ISREG(status.st_mode)) {
    info.Kind = EntryKind::File;
  } else if (S_ISDIR(status.st_mode)) {
    info.Kind = EntryKind::Folder;
    info.Identity.Volume = static_cast<uint64_t>(status.st_dev);
    info.Identity.Index = static_cast<uint64_t>(status.st_ino);
  } else {
    info.Kind = EntryKind::Other;
    if (S_ISFIFO(status.st_mode)) {
      info.What = "a pipe (FIFO)";
    } else if (S_ISSOCK(status.st_mode)) {
      info.What = "a socket";
    } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
      info.What = "a device";
    } else {
      info.What = "not a regular file";
    }
  }
  return info;
}

// Reads the errno of a failed stat as a broken link. That reading holds only because InspectPath
// and ListFolder call this after the name itself is known to exist.
PathInfo FailedInfo(int code) {
  PathInfo info;
  if (code == ENOENT) {
    info.Kind = EntryKind::Broken;
    info.What = "a symbolic link to nothing";
  } else if (code == ELOOP) {
    info.Kind = EntryKind::Broken;
    info.What = "a symbolic link that leads back to itself";
  } else {
    info.Kind = EntryKind::Unknown;
    info.What = std::strerror(code);
  }
  return info;
}

}  // namespace

PathInfo InspectPath(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return InfoOf(status);
  // Saved before lstat, which may overwrite errno. If lstat also fails, nothing stands at the name
  // itself, so the result is Unknown with lstat's reason rather than Broken.
  const int code = errno;
  struct stat link;
  if (lstat(path.c_str(), &link) != 0) {
    PathInfo info;
    info.Kind = EntryKind::Unknown;
    info.What = std::strerror(errno);
    return info;
  }
  return FailedInfo(code);
}

// The identity goes unused here: each folder entry's identity comes from fstatat.
bool ListFolder(const std::string& folder, const FileIdentity&,
                const std::function<bool(const std::string& name, const PathInfo& info)>& each,
                std::string& error) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) {
    error = "cannot read the folder " + QuotedShown(folder) + ": " + std::strerror(errno);
    return false;
  }
  // Names are looked up relative to the open folder, so no path has to be joined for each entry.
  const int descriptor = dirfd(listing);
  bool listed = true;
  for (;;) {
    // readdir returns null both at the end and on failure; only a nonzero errno tells them apart.
    errno = 0;
    const struct dirent* entry = readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) {
        error = "cannot read the folder " + QuotedShown(folder) + ": " + std::strerror(errno);
        listed = false;
      }
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    PathInfo info;
    // Any other d_type, including DT_UNKNOWN, DT_LNK and DT_DIR, goes through fstatat with flags
    // 0, which follows links and gives folders their identity.
    if (entry->d_type == DT_REG) {
      // The common case needs no further call.
      info.Kind = EntryKind::File;
    } else {
      struct stat status;
      if (fstatat(descriptor, name, &status, 0) == 0) {
        info = InfoOf(status);
      } else {
        const int code = errno;
        info = FailedInfo(code);
        // A name that vanished between the listing and the look is no entry.
        if (code == ENOENT && fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
          continue;
        }
      }
    }
    if (!each(name, info)) break;
  }
  closedir(listing);
  return listed;
}

}  // namespace quillbyte
