// Reading a whole file and writing it through a pending file, on real files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace

TEST_F(FileIoTest, ReadWholeFile) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4099}}) {
    const std::string content = Pattern(size);
    const std::string path = Make("in" + std::to_string(size), content);
    FileBlock block;
    uint32_t count = 77;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(path.c_str(), block, count, error)) << error;
    EXPECT_EQ(count, size);
    EXPECT_EQ(block.Size(), size);
    if (size > 0) {
      ASSERT_NE(block.Data(), nullptr);
      EXPECT_EQ(std::memcmp(block.Data(), content.data(), size), 0) << "size " << size;
    }
  }
}

TEST_F(FileIoTest, MissingFileLeavesTheOutputsAlone) {
  const std::string earlier = Make("earlier", "earlier");
  FileBlock block;
  uint32_t count = 0;
  std::string error;
  ASSERT_TRUE(ReadWholeFile(earlier.c_str(), block, count, error));
  const std::string missing = (folder_ / "missing").string();
  EXPECT_FALSE(ReadWholeFile(missing.c_str(), block, count, error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_EQ(count, 7u);
  ASSERT_EQ(block.Size(), 7u);
  EXPECT_EQ(std::memcmp(block.Data(), "earlier", 7), 0);
}

// A block written through a pending file arrives whole, also past the size of
// the views that large blocks are written through.
TEST_F(FileIoTest, PendingFileWritesBlockAndReplaces) {
  const std::string content = Pattern((size_t{1} << 26) + 3);
  const std::string source = Make("big.bin", content);
  const std::string target = Make("target.bin", "OLD");
  FileBlock block;
  uint32_t count = 0;
  std::string error;
  ASSERT_TRUE(ReadWholeFile(source.c_str(), block, count, error)) << error;
  PendingFile file;
  ASSERT_TRUE(file.Create(target, error)) << error;
  const std::string temporary = file.TemporaryName();
  EXPECT_EQ(fs::path(temporary).parent_path(), folder_);
  ASSERT_TRUE(file.Write("head", 4, error) && file.WriteBlock(block, error) &&
              file.Write("tail", 4, error) && file.Close(error))
      << error;
  EXPECT_EQ(Slurp(target), "OLD") << "the final name changed before Replace";
  ASSERT_TRUE(file.Replace(error)) << error;
  EXPECT_TRUE(Slurp(target) == "head" + content + "tail");
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(FileIoTest, DiscardedPendingFileLeavesNothing) {
  const std::string target = Make("kept.bin", "KEEP");
  {
    PendingFile file;
    std::string error;
    ASSERT_TRUE(file.Create(target, error)) << error;
    ASSERT_TRUE(file.Write("new", 3, error));
  }
  EXPECT_EQ(Slurp(target), "KEEP");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}
