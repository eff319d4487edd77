// Looking at what stands at a path and listing a folder's entries, with names
// as UTF-8 on every platform (folder_walk_posix.cpp, folder_walk_win32.cpp).
// Symbolic links are followed: an entry is what its link names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "file_io.h"

namespace quillbyte {

// The separator the system's own paths use between a folder and its entries.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

enum class EntryKind {
  File,     // a regular file, or a link to one
  Folder,   // a folder, or a link to one
  Other,    // a pipe, device or socket: What says which
  Broken,   // a link to nothing, or a link that leads back to itself
  Unknown,  // the system would not say: What holds its reason
};

struct PathInfo {
  EntryKind Kind = EntryKind::Unknown;
  std::string What;       // for Other, Broken and Unknown: a few words for messages
  FileIdentity Identity;  // for folders: tells a folder reached twice by links
  // For files, when the listing gave it on its way (Windows does): the size,
  // so that no file has to be looked at again by its name before it is read.
  bool SizeKnown = false;
  uint64_t Size = 0;
};

// What stands at path, links followed.
PathInfo InspectPath(const std::string& path);

// Calls each(name, info) for every entry of folder but "." and "..", in the
// system's order. Only folders carry their identity. identity is the folder's
// own, as InspectPath or an earlier listing gave it. each returns false to
// stop early; then ListFolder returns true without an error. False with error
// when the folder cannot be read.
bool ListFolder(const std::string& folder, const FileIdentity& identity,
                const std::function<bool(const std::string& name, const PathInfo& info)>& each,
                std::string& error);

}  // namespace quillbyte
