// The files of a bundle: walking the paths given, naming and checking every
// file, leaving out what the exclusions match, and putting the names in order.
#include "bundle_list.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "file_io.h"
#include "folder_walk.h"
#include "text.h"

namespace quillbyte {

namespace {

// Decodes the UTF-8 character at text[at] and steps over it; false for a
// byte that starts no valid character (overlong forms and surrogates included).
bool NextCharacter(const std::string& text, size_t& at, uint32_t& character) {
  const size_t length = DecodeUtf8(text, at, character);
  at += length;
  return length != 0;
}

// Why a name cannot be stored, or "".
std::string StoredNameProblem(const std::string& name) {
  if (HoldsControlCharacter(name)) return "holds a control character such as a line break or a tab";
  if (!IsUtf8(name)) return "is not valid UTF-8";
  return "";
}

// --- Patterns ----------------------------------------------------------------

// One character class "[...]" at pattern[at] (just after its '['): whether it
// holds character; at moves past the ']'. closed says whether there was one.
bool ClassMatches(const std::string& pattern, size_t& at, uint32_t character, bool& closed) {
  bool negated = false;
  if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
    negated = true;
    ++at;
  }
  bool matched = false;
  bool first = true;
  closed = false;
  while (at < pattern.size()) {
    if (pattern[at] == ']' && !first) {
      ++at;
      closed = true;
      break;
    }
    first = false;
    if (pattern[at] == '\\' && at + 1 < pattern.size()) ++at;
    uint32_t low;
    if (!NextCharacter(pattern, at, low)) return false;
    uint32_t high = low;
    if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
      ++at;
      if (pattern[at] == '\\' && at + 1 < pattern.size()) ++at;
      if (!NextCharacter(pattern, at, high)) return false;
    }
    if (character >= low && character <= high) matched = true;
  }
  return closed && matched != negated;
}

// One step of a pattern: a byte as it is, '?', a class, or one of the stars.
// "**/" is three steps: SkipFolders (which may jump past the other two, for
// no folder at all), AnyRun and the byte '/'.
struct Step {
  enum Kind { Byte, One, Class, Star, AnyRun, SkipFolders } What;
  char Value;    // for Byte
  size_t Start;  // for Class: just after its '['
};

// The steps of pattern; false for a class without its ']', which matches
// nothing.
bool StepsOf(const std::string& pattern, std::vector<Step>& steps) {
  for (size_t p = 0; p < pattern.size();) {
    const char c = pattern[p];
    if (c == '*' && p + 1 < pattern.size() && pattern[p + 1] == '*') {
      p += 2;
      if (p < pattern.size() && pattern[p] == '/') {
        ++p;
        steps.push_back({Step::SkipFolders, 0, 0});
        steps.push_back({Step::AnyRun, 0, 0});
        steps.push_back({Step::Byte, '/', 0});
      } else {
        steps.push_back({Step::AnyRun, 0, 0});
      }
    } else if (c == '*') {
      ++p;
      steps.push_back({Step::Star, 0, 0});
    } else if (c == '?') {
      ++p;
      steps.push_back({Step::One, 0, 0});
    } else if (c == '[') {
      const size_t start = ++p;
      bool closed;
      ClassMatches(pattern, p, 0, closed);
      if (!closed) return false;
      steps.push_back({Step::Class, 0, start});
    } else {
      if (c == '\\' && p + 1 < pattern.size()) ++p;
      steps.push_back({Step::Byte, pattern[p], 0});
      ++p;
    }
  }
  return true;
}

// Runs the steps over the text once, keeping every step that can be reached
// at each place in it, so that the time grows with the pattern's length times
// the text's and never with the number of ways the stars can split the text.
bool StepsMatch(const std::string& pattern, const std::vector<Step>& steps,
                const std::string& text) {
  const size_t count = steps.size();
  // A step takes at most 4 bytes (one UTF-8 character): 5 rows of reached
  // steps, one per place from here on, are enough.
  constexpr size_t kRows = 5;
  std::vector<char> reached(kRows * (count + 1), 0);
  const auto row = [&](size_t at) { return reached.data() + (at % kRows) * (count + 1); };
  row(0)[0] = 1;
  for (size_t t = 0;; ++t) {
    char* now = row(t);
    // What the stars reach without taking a byte; those moves go forward only.
    for (size_t i = 0; i < count; ++i) {
      if (!now[i]) continue;
      if (steps[i].What == Step::Star || steps[i].What == Step::AnyRun) now[i + 1] = 1;
      if (steps[i].What == Step::SkipFolders) now[i + 1] = now[i + 3] = 1;
    }
    if (t == text.size()) return now[count] != 0;
    bool alive = false;
    const auto reach = [&](size_t at, size_t i) {
      row(at)[i] = 1;
      alive = true;
    };
    for (size_t i = 0; i < count; ++i) {
      if (!now[i]) continue;
      const Step& step = steps[i];
      switch (step.What) {
        case Step::Byte:
          if (text[t] == step.Value) reach(t + 1, i + 1);
          break;
        case Step::Star:
          if (text[t] != '/') reach(t + 1, i);
          break;
        case Step::AnyRun:
          reach(t + 1, i);
          break;
        case Step::One:
        case Step::Class: {
          if (text[t] == '/') break;
          size_t next = t;
          uint32_t character;
          if (!NextCharacter(text, next, character)) break;
          size_t at = step.Start;
          bool closed;
          if (step.What == Step::One || ClassMatches(pattern, at, character, closed)) {
            reach(next, i + 1);
          }
          break;
        }
        case Step::SkipFolders:
          break;
      }
    }
    std::fill(now, now + count + 1, 0);
    if (!alive) {
      // Nothing reached beyond here by this place; a later row may still hold
      // steps reached earlier by a character of several bytes.
      bool later = false;
      for (size_t k = 1; k < kRows && !later; ++k) {
        const char* ahead = row(t + k);
        later = std::find(ahead, ahead + count + 1, 1) != ahead + count + 1;
      }
      if (!later) return false;
    }
  }
}

// --- The walk ----------------------------------------------------------------

std::string Joined(const std::string& folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path = folder;
  if (folder.empty() || std::strchr(kFolderSeparators, folder.back()) == nullptr) {
    path += kPathSeparator;
  }
  path.append(name.data(), name.size());
  return path;
}

// The path without separators at its end, unless it is nothing but them.
std::string Trimmed(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == kPathSeparator)) {
    if (trimmed.size() == 3 && trimmed[1] == ':') break;  // "C:\"
    trimmed.pop_back();
  }
  return trimmed;
}

bool PrefixFor(const std::string& given, std::string& prefix, std::string& error) {
  std::string text = given;
#ifdef _WIN32
  std::replace(text.begin(), text.end(), '\\', '/');
#endif
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) {
    prefix.clear();
    return true;
  }
  std::string why = StoredNameProblem(text);
  if (why.empty()) {
    if (text[0] == '/') why = "starts with '/': stored names are relative";
    size_t start = 0;
    while (why.empty() && start <= text.size()) {
      size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      const std::string part = text.substr(start, end - start);
      if (part.empty() && start > 0) why = "holds an empty folder name ('//')";
      if (part == "." || part == "..") why = "holds '" + part + "' as a folder name";
      start = end + 1;
    }
  }
  if (!why.empty()) {
    error = "the prefix " + QuotedShown(given) + " " + why;
    return false;
  }
  prefix = text + "/";
  return true;
}

}  // namespace

// Walks one path after another, filling the list.
class BundleWalk {
 public:
  BundleWalk(BundleList& list, const std::vector<std::string>& excludes,
             const std::function<bool(size_t found)>& walking)
      : list_(list), excludes_(excludes), walking_(walking) {}

  bool AddSource(const BundleSource& source, std::string& error) {
    BundleList::Root root;
    root.Path = Trimmed(source.Path);
    if (!PrefixFor(source.Prefix, root.NamePrefix, error)) return false;
    const PathInfo info = InspectPath(root.Path);
    const uint32_t index = static_cast<uint32_t>(list_.roots_.size());
    switch (info.Kind) {
      case EntryKind::File: {
        root.IsFolder = false;
        // Stored as the file system spells it, not as it was typed.
        const std::string name = SpelledFileName(root.Path);
        list_.roots_.push_back(root);
        if (name.empty()) {
          error = "cannot bundle " + QuotedShown(source.Path) + ": it names no file";
          named_ = {source.Path};
          return false;
        }
        const std::string why = StoredNameProblem(name);
        if (!why.empty()) {
          error = "cannot bundle " + QuotedShown(source.Path) + ": its name " + why;
          named_ = {source.Path};
          return false;
        }
        if (Excluded(root.NamePrefix + name, name)) return true;
        return Store(index, root.NamePrefix, name, BundleList::kUnknownSize, error);
      }
      case EntryKind::Folder:
        root.IsFolder = true;
        list_.roots_.push_back(root);
        return Walk(index, root.Path, root.NamePrefix, info.Identity, error);
      case EntryKind::Other:
        error = "cannot bundle " + QuotedShown(source.Path) + ": it is " + info.What +
                ", not a file or folder";
        named_ = {source.Path};
        return false;
      case EntryKind::Broken:
        error = "cannot bundle " + QuotedShown(source.Path) + ": it is " + info.What;
        named_ = {source.Path};
        return false;
      case EntryKind::Unknown:
        break;
    }
    error = "cannot bundle " + QuotedShown(source.Path) + ": " + info.What;
    named_ = {source.Path};
    return false;
  }

  // The paths the last error names, as they were given or as the walk found
  // them; none for a prefix or a stop.
  const std::vector<std::string>& Named() const { return named_; }

  // Puts the names in the order of their bytes; two equal names are an error.
  bool Order(std::string& error) {
    const std::string& names = list_.names_;
    const auto before = [&names](const BundleList::Item& a, const BundleList::Item& b) {
      const int order = std::memcmp(names.data() + a.NameStart, names.data() + b.NameStart,
                                    std::min(a.NameLength, b.NameLength));
      return order != 0 ? order < 0 : a.NameLength < b.NameLength;
    };
    std::sort(list_.items_.begin(), list_.items_.end(), before);
    for (size_t i = 1; i < list_.Count(); ++i) {
      if (list_.NameLength(i) == list_.NameLength(i - 1) &&
          std::memcmp(list_.NameData(i), list_.NameData(i - 1), list_.NameLength(i)) == 0) {
        error = "two files would be stored as " + QuotedShown(list_.Name(i)) + ": " +
                QuotedShown(list_.SourcePath(i - 1)) + " and " + QuotedShown(list_.SourcePath(i)) +
                "; leave one out, or store one path under a prefix";
        named_ = {list_.SourcePath(i - 1), list_.SourcePath(i)};
        return false;
      }
    }
    return true;
  }

 private:
  struct Subfolder {
    std::string Name;
    FileIdentity Identity;
  };
  struct Level {
    std::string Path;
    std::string NamePrefix;
    FileIdentity Identity;
    std::vector<Subfolder> Subfolders;  // in the system's order
    size_t Next = 0;                    // the next of them to walk
  };
  struct Reached {
    size_t Folder;  // its path in the list's folders
    bool Open;      // still being walked: it holds the folder now walked
  };
  struct IdentityOrder {
    bool operator()(const FileIdentity& a, const FileIdentity& b) const {
      return a.Volume != b.Volume ? a.Volume < b.Volume : a.Index < b.Index;
    }
  };

  bool Excluded(const std::string& storedName, const std::string& ownName) const {
    return ExcludedByPatterns(excludes_, storedName, ownName);
  }

  // Adds a file that no exclusion leaves out. The stored name goes straight
  // into the list: no string of its own for each of many files.
  bool Store(uint32_t root, const std::string& namePrefix, const std::string& ownName,
             uint64_t size, std::string& error) {
    const size_t length = namePrefix.size() + ownName.size();
    if (list_.names_.size() + length > UINT32_MAX || list_.items_.size() >= UINT32_MAX) {
      error = "too many files for one bundle";
      return false;
    }
    BundleList::Item item;
    item.NameStart = static_cast<uint32_t>(list_.names_.size());
    item.NameLength = static_cast<uint32_t>(length);
    item.Root = root;
    item.Size = size;
    list_.names_ += namePrefix;
    list_.names_ += ownName;
    list_.items_.push_back(item);
    return GoOn(error);
  }

  bool GoOn(std::string& error) const {
    if (!walking_ || walking_(list_.items_.size())) return true;
    error = kStopped;
    return false;
  }

  // Adds every file below the folder given as a path, whose stored names
  // start with namePrefix. The walk keeps its own stack of folders rather
  // than recursing, so that a tree thousands of levels deep needs no more of
  // the thread's stack than a flat one (a 32-bit Windows thread has 1 MiB).
  bool Walk(uint32_t root, const std::string& folder, const std::string& namePrefix,
            const FileIdentity& identity, std::string& error) {
    levels_.clear();
    reached_.clear();
    if (!Enter(root, folder, namePrefix, identity, error)) return false;
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.Next == level.Subfolders.size()) {
        reached_[level.Identity].Open = false;
        levels_.pop_back();
        continue;
      }
      const Subfolder& subfolder = level.Subfolders[level.Next++];
      const std::string path = Joined(level.Path, subfolder.Name);
      const std::string prefix = level.NamePrefix + subfolder.Name + "/";
      const FileIdentity subIdentity = subfolder.Identity;
      // Enter adds a level: level and subfolder are not to be used after it.
      if (!Enter(root, path, prefix, subIdentity, error)) return false;
    }
    return true;
  }

  // Lists one folder: its files go into the list, its subfolders onto a new
  // level of the walk.
  bool Enter(uint32_t root, const std::string& folder, const std::string& namePrefix,
             const FileIdentity& identity, std::string& error) {
    const auto seen = reached_.find(identity);
    if (seen != reached_.end()) {
      const std::string& earlier = list_.folders_[seen->second.Folder];
      if (seen->second.Open) {
        error = "cannot bundle " + QuotedShown(folder) +
                ": a symbolic link leads back to the folder " + QuotedShown(earlier) +
                " that holds it (a link cycle)";
        named_ = {folder, earlier};
      } else {
        // Walking it again would store its files twice, and links that
        // each lead twice to the next level multiply them without bound.
        error = "cannot bundle " + QuotedShown(folder) + ": it is the folder " +
                QuotedShown(earlier) +
                " again, reached a second way through symbolic links; its files would be "
                "stored twice (leave one of the two out)";
        named_ = {folder, earlier};
      }
      return false;
    }
    if (!GoOn(error)) return false;
    reached_[identity] = {list_.folders_.size(), true};
    list_.folders_.push_back(folder);
    list_.folderPrefixes_.push_back(namePrefix);
    list_.folderIdentities_.push_back(identity);
    Level level;
    level.Path = folder;
    level.NamePrefix = namePrefix;
    level.Identity = identity;
    bool fine = true;
    const bool listed = ListFolder(
        folder, identity,
        [&](const std::string& name, const PathInfo& info) {
          // What is left out is never looked at further: its name, its
          // kind and what a folder holds do not matter.
          if (!excludes_.empty() && Excluded(namePrefix + name, name)) return true;
          // The entry's path is needed only to name it in an error.
          const auto path = [&] { return Joined(folder, name); };
          const std::string why = StoredNameProblem(name);
          if (!why.empty()) {
            error = "cannot bundle " + QuotedShown(path()) + ": its name " + why;
            named_ = {path()};
            return fine = false;
          }
          switch (info.Kind) {
            case EntryKind::File:
              return fine = Store(root, namePrefix, name,
                                  info.SizeKnown ? info.Size : BundleList::kUnknownSize, error);
            case EntryKind::Folder:
              level.Subfolders.push_back({name, info.Identity});
              return true;
            case EntryKind::Other:
              error =
                  "cannot bundle " + QuotedShown(path()) + ": it is " + info.What + ", not a file";
              named_ = {path()};
              return fine = false;
            case EntryKind::Broken:
              error = "cannot bundle " + QuotedShown(path()) + ": it is " + info.What;
              named_ = {path()};
              return fine = false;
            case EntryKind::Unknown:
              break;
          }
          error = "cannot bundle " + QuotedShown(path()) + ": " + info.What;
          named_ = {path()};
          return fine = false;
        },
        error);
    // The folder could not be read: the listing's error names it.
    if (!listed) named_ = {folder};
    if (!listed || !fine) return false;
    levels_.push_back(std::move(level));
    return true;
  }

  BundleList& list_;
  const std::vector<std::string>& excludes_;
  const std::function<bool(size_t found)>& walking_;
  std::vector<Level> levels_;  // the folders being walked, from the given one down
  std::vector<std::string> named_;
  // Every folder of the current path walked so far, by its identity.
  std::map<FileIdentity, Reached, IdentityOrder> reached_;
};

BundleList BundleList::OneFile(const std::string& path) {
  BundleList list;
  list.roots_.push_back({path, "", false});
  list.items_.push_back({0, 0, 0, kUnknownSize});
  return list;
}

std::string BundleList::Name(size_t i) const {
  return std::string(NameData(i), items_[i].NameLength);
}

std::string BundleList::SourcePath(size_t i) const {
  const Item& item = items_[i];
  const Root& root = roots_[item.Root];
  if (!root.IsFolder) return root.Path;
  // Joined from the stored name in place: every file is opened by its path.
  const size_t length = item.NameLength - root.NamePrefix.size();
  std::string path = Joined(
      root.Path, std::string_view(names_.data() + item.NameStart + root.NamePrefix.size(), length));
  if (kPathSeparator != '/') std::replace(path.end() - length, path.end(), '/', kPathSeparator);
  return path;
}

bool ListBundle(const std::vector<BundleSource>& sources, const std::vector<std::string>& excludes,
                BundleList& list, std::string& error,
                const std::function<bool(size_t found)>& walking, std::vector<std::string>* named) {
  list = BundleList();
  for (const std::string& pattern : excludes) {
    const std::string why = PatternProblem(pattern);
    if (!why.empty()) {
      error = "the pattern " + QuotedShown(pattern) + " " + why;
      return false;
    }
  }
  BundleWalk walk(list, excludes, walking);
  bool listed = true;
  for (const BundleSource& source : sources) {
    if (!(listed = walk.AddSource(source, error))) break;
  }
  if (listed && walk.Order(error)) return true;
  if (named != nullptr) *named = walk.Named();
  return false;
}

std::string PatternProblem(const std::string& pattern) {
  if (pattern.empty()) return "is empty";
  const std::string why = StoredNameProblem(pattern);
  if (!why.empty()) return why;
  // Stored names are relative, hold no empty, "." or ".." folder and never
  // end with '/': a pattern that asks for one would leave out nothing.
  if (pattern.front() == '/') {
    return "starts with '/', and stored paths never do (a pattern with '/' is matched "
           "against whole stored paths, such as 'img/logo.png')";
  }
  if (pattern.back() == '/') {
    return "ends with '/', and stored paths never do: 'img' leaves out every file or folder "
           "so named, 'img/**' everything under the folder img";
  }
  for (size_t start = 0; start <= pattern.size();) {
    size_t end = pattern.find('/', start);
    if (end == std::string::npos) end = pattern.size();
    const std::string part = pattern.substr(start, end - start);
    if (part.empty()) return "holds an empty folder name ('//'), which no stored path does";
    if (part == "." || part == "..") {
      return "holds '" + part + "' as a folder name, which no stored path does";
    }
    start = end + 1;
  }
  for (size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] == '\\') {
#ifdef _WIN32
      // Windows names never hold a backslash, '*' or '?': only '[' and ']'
      // are worth taking as they are, and a backslash meant between folders
      // (img\raw) would leave out nothing.
      if (at + 1 == pattern.size() || (pattern[at + 1] != '[' && pattern[at + 1] != ']')) {
        return "holds '\\', which takes the next character as it is: write '/' between "
               "folders ('img/raw'), and '\\' only before '[' or ']'";
      }
#endif
      ++at;
    } else if (pattern[at] == '[') {
      size_t p = at + 1;
      bool closed;
      ClassMatches(pattern, p, 0, closed);
      if (!closed) return "has a '[' without its ']'";
      at = p - 1;
    }
  }
  return "";
}

bool ExcludedByPatterns(const std::vector<std::string>& excludes, const std::string& storedName,
                        const std::string& ownName) {
  for (const std::string& pattern : excludes) {
    const bool whole = pattern.find('/') != std::string::npos;
    if (PatternMatches(pattern, whole ? storedName : ownName)) return true;
  }
  return false;
}

bool PatternMatches(const std::string& pattern, const std::string& text) {
  std::vector<Step> steps;
  return StepsOf(pattern, steps) && StepsMatch(pattern, steps, text);
}

}  // namespace quillbyte
