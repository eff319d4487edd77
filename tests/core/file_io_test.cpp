// Streaming a source into a pending file and committing files together, on
// real files in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "file_io.h"

namespace fs = std::filesystem;
using namespace quillbyte;

namespace {

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() / ("quillbyte-io-" + std::to_string(stamp));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string Make(const std::string& name, const std::string& content) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Bytes that show a shift, a repeat or a cut anywhere.
  static std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
      state = state * 1103515245u + 12345u;
      c = static_cast<char>(state >> 24);
    }
    return bytes;
  }
  fs::path folder_;
};


// A pending file made of a head, the source and a tail; the head is written
// over at the end, as the module writer does once the count is known.
bool Stream(const std::string& source, const std::string& target, uint64_t limit,
            uint64_t& count, std::string& error, std::string* temporary = nullptr) {
  SourceReader reader;
  PendingFile file;
  if (!reader.Open(source, error) || !file.Create(target, error)) return false;
  if (temporary != nullptr) *temporary = file.TemporaryName();
  if (!file.Write("HEAD", 4, error) || !file.AppendSource(reader, limit, count, error) ||
      !file.Write("tail", 4, error) || !file.WriteAt(0, "head", 4, error) || !file.Finish(Durability::Synced, error)) {
    return false;
  }
  return CommitTogether({&file}, Durability::Synced, error);
}

}  // namespace

// The source arrives whole behind the head, also across the pieces it is
// passed in, and the head can be rewritten afterwards.
TEST_F(FileIoTest, StreamsTheSourceWhole) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4099}, (size_t{3} << 20) + 7}) {
    SCOPED_TRACE(size);
    const std::string content = Pattern(size);
    const std::string source = Make("in", content);
    const std::string target = Make("target.bin", "OLD");
    uint64_t count = 77;
    std::string error;
    ASSERT_TRUE(Stream(source, target, 1u << 30, count, error)) << error;
    EXPECT_EQ(count, size);
    EXPECT_TRUE(Slurp(target) == "head" + content + "tail");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
  }
}

// A source over the limit is refused as soon as it passes it; a source that
// shrinks under the reader is reported as changed. Nothing is left behind.
TEST_F(FileIoTest, RefusesTooLargeAndShrinkingSources) {
  const std::string source = Make("in", Pattern(3 << 20));
  const std::string target = Make("target.bin", "OLD");
  uint64_t count = 0;
  std::string error;
  EXPECT_FALSE(Stream(source, target, (3 << 20) - 1, count, error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;

  SourceReader reader;
  ASSERT_TRUE(reader.Open(source, error)) << error;
  std::error_code resized;
  fs::resize_file(source, 100, resized);
#ifdef _WIN32
  // Windows keeps others from changing a source while it is read.
  EXPECT_TRUE(resized) << "the source could be cut short while open";
  if (resized) return;
#endif
  ASSERT_FALSE(resized) << resized.message();
  PendingFile file;
  ASSERT_TRUE(file.Create(target, error)) << error;
  EXPECT_FALSE(file.AppendSource(reader, 1u << 30, count, error));
  EXPECT_NE(error.find("became shorter"), std::string::npos) << error;
  file.Discard();
  EXPECT_EQ(Slurp(target), "OLD");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

// The temporary is named after its target, visible, beside it; a pending
// file that is dropped leaves nothing and changes nothing.
TEST_F(FileIoTest, TemporaryNamedAfterItsTargetAndRemoved) {
  const std::string target = Make("kept.bin", "KEEP");
  {
    PendingFile file;
    std::string error;
    ASSERT_TRUE(file.Create(target, error)) << error;
    const std::string name = fs::path(file.TemporaryName()).filename().string();
    EXPECT_EQ(name.rfind("kept.bin.", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    EXPECT_EQ(fs::path(file.TemporaryName()).parent_path(), folder_);
    ASSERT_TRUE(file.Write("new", 3, error));
  }
  EXPECT_EQ(Slurp(target), "KEEP");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// When a later file cannot take its name, the earlier ones get their
// previous content back (or vanish, if they are new) and nothing is left.
TEST_F(FileIoTest, CommitIsAllOrNothing) {
  const std::string first = Make("first.bin", "FIRST OLD");
  const std::string fresh = (folder_ / "fresh.bin").string();
  const std::string blocked = (folder_ / "blocked").string();
  fs::create_directories(fs::path(blocked) / "inside");
  std::string error;
  PendingFile a, b, c;
  for (auto [file, name] : {std::pair{&a, first}, {&b, fresh}, {&c, blocked}}) {
    ASSERT_TRUE(file->Create(name, error) && file->Write("NEW", 3, error) && file->Finish(Durability::Synced, error))
        << error;
  }
  EXPECT_FALSE(CommitTogether({&a, &b, &c}, Durability::Synced, error));
  EXPECT_NE(error.find("blocked"), std::string::npos) << error;
  a.Discard();
  b.Discard();
  c.Discard();
  EXPECT_EQ(Slurp(first), "FIRST OLD");
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(fs::path(blocked) / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

#ifndef _WIN32
// Files whose size says nothing of their content (0 in /proc, 4096 in /sys)
// are read whole, never reported as changed.
TEST_F(FileIoTest, ReadsFilesWhoseSizeIsMadeUp) {
  struct Case {
    const char* path;
    bool (*sizeSaysNothing)(off_t size, size_t content);
  } const cases[] = {
      {"/proc/version", [](off_t size, size_t) { return size == 0; }},
      {"/sys/devices/system/cpu/online",
       [](off_t size, size_t content) { return size > 0 && static_cast<size_t>(size) > content; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    struct stat info;
    ASSERT_EQ(stat(c.path, &info), 0);
    const std::string want = Slurp(c.path);
    ASSERT_FALSE(want.empty());
    ASSERT_TRUE(c.sizeSaysNothing(info.st_size, want.size()))
        << "the size " << info.st_size << " fits the content here";
    uint64_t count = 0;
    std::string error;
    const std::string target = (folder_ / "out.bin").string();
    ASSERT_TRUE(Stream(c.path, target, 1u << 30, count, error)) << error;
    EXPECT_EQ(count, want.size());
    EXPECT_EQ(Slurp(target), "head" + want + "tail");
  }
}
#endif
