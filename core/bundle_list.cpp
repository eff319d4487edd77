// The files of a bundle: walking the paths given, naming and checking every
// file, leaving out what the exclusions match, and putting the names in order.
#include "bundle_list.h"

#include <algorithm>
#include <cstring>

#include "file_io.h"
#include "folder_walk.h"

namespace quillbyte {

namespace {

// Decodes the UTF-8 character at text[at]; false for a byte that starts no
// valid character (overlong forms and surrogates included).
bool NextCharacter(const std::string& text, size_t& at, uint32_t& character) {
  const unsigned char first = static_cast<unsigned char>(text[at]);
  int length = 0;
  uint32_t minimum = 0;
  if (first < 0x80) {
    character = first;
    ++at;
    return true;
  } else if ((first & 0xE0) == 0xC0) {
    length = 2, character = first & 0x1F, minimum = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, character = first & 0x0F, minimum = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, character = first & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (text.size() - at < static_cast<size_t>(length)) return false;
  for (int k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return false;
    character = (character << 6) | (next & 0x3F);
  }
  if (character < minimum || character > 0x10FFFF ||
      (character >= 0xD800 && character <= 0xDFFF)) {
    return false;
  }
  at += static_cast<size_t>(length);
  return true;
}

bool IsUtf8(const std::string& text) {
  uint32_t character;
  for (size_t at = 0; at < text.size();) {
    if (!NextCharacter(text, at, character)) return false;
  }
  return true;
}

// Why a name cannot be stored, or "".
std::string StoredNameProblem(const std::string& name) {
  for (unsigned char c : name) {
    if (IsControl(c)) return "holds a control character such as a line break or a tab";
  }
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

bool MatchFrom(const std::string& pattern, size_t p, const std::string& text, size_t t) {
  while (p < pattern.size()) {
    const char c = pattern[p];
    if (c == '*') {
      if (p + 1 < pattern.size() && pattern[p + 1] == '*') {
        p += 2;
        if (p < pattern.size() && pattern[p] == '/') {
          // "**/": no folder, or any number of whole folders.
          ++p;
          if (MatchFrom(pattern, p, text, t)) return true;
          for (size_t k = t; k < text.size(); ++k) {
            if (text[k] == '/' && MatchFrom(pattern, p, text, k + 1)) return true;
          }
          return false;
        }
        for (size_t k = t; k <= text.size(); ++k) {
          if (MatchFrom(pattern, p, text, k)) return true;
        }
        return false;
      }
      ++p;
      for (size_t k = t;; ++k) {
        if (MatchFrom(pattern, p, text, k)) return true;
        if (k == text.size() || text[k] == '/') return false;
      }
    }
    if (t >= text.size()) return false;
    if (c == '?' || c == '[') {
      if (text[t] == '/') return false;
      uint32_t character;
      if (!NextCharacter(text, t, character)) return false;
      ++p;
      if (c == '[') {
        bool closed;
        if (!ClassMatches(pattern, p, character, closed)) return false;
      }
      continue;
    }
    if (c == '\\' && p + 1 < pattern.size()) ++p;
    if (pattern[p] != text[t]) return false;
    ++p;
    ++t;
  }
  return t == text.size();
}

// --- The walk ----------------------------------------------------------------

std::string Joined(const std::string& folder, const std::string& name) {
  if (!folder.empty() && std::strchr(kFolderSeparators, folder.back()) != nullptr) {
    return folder + name;
  }
  return folder + kPathSeparator + name;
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
        const std::string name = root.Path.substr(FileNameStart(root.Path));
        list_.roots_.push_back(root);
        if (name.empty()) {
          error = "cannot bundle " + QuotedShown(source.Path) + ": it names no file";
          return false;
        }
        const std::string why = StoredNameProblem(name);
        if (!why.empty()) {
          error = "cannot bundle " + QuotedShown(source.Path) + ": its name " + why;
          return false;
        }
        return AddFile(index, root.NamePrefix, name, error);
      }
      case EntryKind::Folder:
        root.IsFolder = true;
        list_.roots_.push_back(root);
        ancestors_.clear();
        return Walk(index, root.Path, root.NamePrefix, info.Identity, error);
      case EntryKind::Other:
        error = "cannot bundle " + QuotedShown(source.Path) + ": it is " + info.What +
                ", not a file or folder";
        return false;
      case EntryKind::Broken:
        error = "cannot bundle " + QuotedShown(source.Path) + ": it is " + info.What;
        return false;
      case EntryKind::Unknown:
        break;
    }
    error = "cannot bundle " + QuotedShown(source.Path) + ": " + info.What;
    return false;
  }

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
        return false;
      }
    }
    return true;
  }

 private:
  struct Ancestor {
    FileIdentity Identity;
    std::string Path;
  };

  bool Excluded(const std::string& storedName, const std::string& ownName) const {
    for (const std::string& pattern : excludes_) {
      const bool whole = pattern.find('/') != std::string::npos;
      if (PatternMatches(pattern, whole ? storedName : ownName)) return true;
    }
    return false;
  }

  bool AddFile(uint32_t root, const std::string& namePrefix, const std::string& ownName,
               std::string& error) {
    const std::string stored = namePrefix + ownName;
    if (Excluded(stored, ownName)) return true;
    if (list_.names_.size() + stored.size() > UINT32_MAX || list_.items_.size() >= UINT32_MAX) {
      error = "too many files for one bundle";
      return false;
    }
    BundleList::Item item;
    item.NameStart = static_cast<uint32_t>(list_.names_.size());
    item.NameLength = static_cast<uint32_t>(stored.size());
    item.Root = root;
    list_.names_ += stored;
    list_.items_.push_back(item);
    return GoOn(error);
  }

  bool GoOn(std::string& error) const {
    if (!walking_ || walking_(list_.items_.size())) return true;
    error = kStopped;
    return false;
  }

  // Adds every file below folder, whose stored names start with namePrefix.
  bool Walk(uint32_t root, const std::string& folder, const std::string& namePrefix,
            const FileIdentity& identity, std::string& error) {
    for (const Ancestor& ancestor : ancestors_) {
      if (ancestor.Identity == identity) {
        error = "cannot bundle " + QuotedShown(folder) +
                ": a symbolic link leads back to the folder " + QuotedShown(ancestor.Path) +
                " that holds it (a link cycle)";
        return false;
      }
    }
    if (!GoOn(error)) return false;
    ancestors_.push_back({identity, folder});
    list_.folders_.push_back(folder);
    struct Subfolder {
      std::string Name;
      FileIdentity Identity;
    };
    std::vector<Subfolder> subfolders;
    bool fine = true;
    const bool listed = ListFolder(
        folder,
        [&](const std::string& name, const PathInfo& info) {
          // What is left out is never looked at further: its name, its
          // kind and what a folder holds do not matter.
          if (Excluded(namePrefix + name, name)) return true;
          const std::string path = Joined(folder, name);
          const std::string why = StoredNameProblem(name);
          if (!why.empty()) {
            error = "cannot bundle " + QuotedShown(path) + ": its name " + why;
            return fine = false;
          }
          switch (info.Kind) {
            case EntryKind::File:
              return fine = AddFile(root, namePrefix, name, error);
            case EntryKind::Folder:
              subfolders.push_back({name, info.Identity});
              return true;
            case EntryKind::Other:
              error = "cannot bundle " + QuotedShown(path) + ": it is " + info.What +
                      ", not a file";
              return fine = false;
            case EntryKind::Broken:
              error = "cannot bundle " + QuotedShown(path) + ": it is " + info.What;
              return fine = false;
            case EntryKind::Unknown:
              break;
          }
          error = "cannot bundle " + QuotedShown(path) + ": " + info.What;
          return fine = false;
        },
        error);
    if (!listed || !fine) return false;
    for (const Subfolder& subfolder : subfolders) {
      if (!Walk(root, Joined(folder, subfolder.Name), namePrefix + subfolder.Name + "/",
                subfolder.Identity, error)) {
        return false;
      }
    }
    ancestors_.pop_back();
    return true;
  }

  BundleList& list_;
  const std::vector<std::string>& excludes_;
  const std::function<bool(size_t found)>& walking_;
  std::vector<Ancestor> ancestors_;
};

std::string BundleList::Name(size_t i) const {
  return std::string(NameData(i), items_[i].NameLength);
}

std::string BundleList::SourcePath(size_t i) const {
  const Item& item = items_[i];
  const Root& root = roots_[item.Root];
  if (!root.IsFolder) return root.Path;
  std::string relative(names_, item.NameStart + root.NamePrefix.size(),
                       item.NameLength - root.NamePrefix.size());
  if (kPathSeparator != '/') std::replace(relative.begin(), relative.end(), '/', kPathSeparator);
  return Joined(root.Path, relative);
}

bool ListBundle(const std::vector<BundleSource>& sources, const std::vector<std::string>& excludes,
                BundleList& list, std::string& error,
                const std::function<bool(size_t found)>& walking) {
  list = BundleList();
  for (const std::string& pattern : excludes) {
    const std::string why = PatternProblem(pattern);
    if (!why.empty()) {
      error = "the pattern " + QuotedShown(pattern) + " " + why;
      return false;
    }
  }
  BundleWalk walk(list, excludes, walking);
  for (const BundleSource& source : sources) {
    if (!walk.AddSource(source, error)) return false;
  }
  return walk.Order(error);
}

std::string PatternProblem(const std::string& pattern) {
  if (pattern.empty()) return "is empty";
  const std::string why = StoredNameProblem(pattern);
  if (!why.empty()) return why;
  for (size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] == '\\') {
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

bool PatternMatches(const std::string& pattern, const std::string& text) {
  return MatchFrom(pattern, 0, text, 0);
}

}  // namespace quillbyte
