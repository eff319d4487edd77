// The files of a bundle: the paths given (files, and folders walked down to
// every file below them), each file's stored name, and the names in the
// order of their bytes. Memory grows by a few bytes per file beyond its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_io.h"

namespace quillbyte {

// One path given to a bundle, and the folder its names are stored under.
struct BundleSource {
  std::string Path;    // a file (stored under its file name) or a folder (its files
                       // under their paths relative to it)
  std::string Prefix;  // "" or e.g. "web/img": stored names start with "web/img/"
};

class BundleList {
 public:
  // A list of the one file read from path, stored under no name: what a run
  // of a single file reads.
  static BundleList OneFile(const std::string& path);

  size_t Count() const { return items_.size(); }
  // The stored name of file i: UTF-8, '/' between folders.
  std::string Name(size_t i) const;
  const char* NameData(size_t i) const { return names_.data() + items_[i].NameStart; }
  uint32_t NameLength(size_t i) const { return items_[i].NameLength; }
  // The path file i is read from.
  std::string SourcePath(size_t i) const;
  // File i's size as the walk found it, when the system's listing gave it;
  // false when it has to be asked for by the file's path.
  bool WalkedSize(size_t i, uint64_t& size) const {
    if (items_[i].Size == kUnknownSize) return false;
    size = items_[i].Size;
    return true;
  }
  // Every folder that was walked, for the dependency file.
  const std::vector<std::string>& Folders() const { return folders_; }
  // What the stored names of the files in folder i start with: "" or "img/".
  const std::string& FolderPrefix(size_t i) const { return folderPrefixes_[i]; }
  // Folder i's identity as the walk found it (asking again by its path costs
  // a look-up of the whole path per folder, and more on Windows).
  const FileIdentity& FolderIdentity(size_t i) const { return folderIdentities_[i]; }

 private:
  friend class BundleWalk;
  struct Root {
    std::string Path;        // as given, without separators at its end
    std::string NamePrefix;  // "" or "prefix/"
    bool IsFolder;
  };
  static constexpr uint64_t kUnknownSize = UINT64_MAX;
  struct Item {
    uint32_t NameStart;  // in names_
    uint32_t NameLength;
    uint32_t Root;
    uint64_t Size;  // or kUnknownSize
  };
  std::vector<Root> roots_;
  std::vector<Item> items_;
  std::string names_;  // every stored name, one after the other
  std::vector<std::string> folders_;
  std::vector<std::string> folderPrefixes_;
  std::vector<FileIdentity> folderIdentities_;
};

// Walks the sources (links followed, hidden files included), leaves out the
// names an exclusion matches, checks every name and puts them in byte order.
// False, with an error naming the path, for: a path that is missing or no
// file or folder, a pipe, device or socket in a folder, a link to nothing, a
// link cycle, a folder that links reach a second way below one source, a
// folder that cannot be read, a name with a control character
// or not in UTF-8, two files with one stored name, a bad prefix or pattern.
// walking, if given, is told the count of files found at every file and
// folder; when it returns false the walk stops, failing with kStopped.
// named, if given, receives on failure the paths (as given or found) that
// the error names; none for a prefix, a pattern or a stop.
bool ListBundle(const std::vector<BundleSource>& sources, const std::vector<std::string>& excludes,
                BundleList& list, std::string& error,
                const std::function<bool(size_t found)>& walking = nullptr,
                std::vector<std::string>* named = nullptr);

// Whether an exclusion leaves out a file or folder stored as storedName, whose
// own name is ownName.
bool ExcludedByPatterns(const std::vector<std::string>& excludes, const std::string& storedName,
                        const std::string& ownName);

// Why a pattern cannot be used, or "" when it can. A pattern holding '/' is
// matched against whole stored names (and folders' names: a folder matched is
// left out with everything in it); one without '/' against each file's and
// folder's own name. '*' stands for any characters but '/', '**' for any
// characters at all, '?' for one character but '/', [abc], [a-z] and [!abc]
// for one character of (not of) a set; '\' takes the next character as it is.
std::string PatternProblem(const std::string& pattern);
// Whether pattern matches all of text (a stored name, or one part of it).
bool PatternMatches(const std::string& pattern, const std::string& text);

}  // namespace quillbyte
