// Reading, writing and comparing folders of files in the core's tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

namespace test_files {

// Runs each test in a fresh folder that is also the current directory; the
// folder goes afterwards, with whatever a test left unreadable in it.
class InFreshFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() / ("quillbyte-test-" + std::to_string(stamp));
    fs::create_directories(folder_);
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    namespace fs = std::filesystem;
    fs::current_path(previous_);
    std::error_code ignored;
    for (auto& entry : fs::recursive_directory_iterator(folder_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(folder_, ignored);
  }
  std::filesystem::path folder_;
  std::filesystem::path previous_;
};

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
