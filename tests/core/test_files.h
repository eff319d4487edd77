// Reading, writing and comparing folders of files in the core's tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace test_files {

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Writes the file, making the folders it is in.
inline void Put(const std::filesystem::path& path, const std::string& content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Every entry of a folder tree with its content, or what it is when it is no
// regular file; links are not followed.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::directory_entry& entry = *it;
    const std::string name = fs::relative(entry.path(), folder).generic_u8string();
    if (entry.is_symlink()) {
      entries[name] = "<link to " + fs::read_symlink(entry.path()).generic_u8string() + ">";
      it.disable_recursion_pending();
    } else if (entry.is_directory()) {
      entries[name] = "<dir>";
    } else {
      entries[name] = entry.is_regular_file() ? Slurp(entry.path()) : "<special>";
    }
  }
  return entries;
}

}  // namespace test_files
