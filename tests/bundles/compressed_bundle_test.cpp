// Bundles whose files are compressed: which files are stored compressed
// (by the least gain asked for), what each level writes, and the same bytes
// whatever the run and the number of worker threads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assembly.h"
#include "format_readers.h"
#include "test_files.h"

namespace {

using quillbyte::AssemblyReport;
using quillbyte::AssemblyRequest;
using test_files::Put;
using test_files::Slurp;

// One file as the index describes it.
struct Entry {
  // The file's path in the bundle, read from the offset and length pair in the entry's first eight
  // bytes.
  std::string Path;
  // The low byte of the entry's word at offset 20; the tests take 1 as gzip and 0 as stored as it
  // is.
  uint32_t Encoding = 0;
  // The size before any compression, from the word at offset 16.
  uint64_t OriginalSize = 0;
  // The bytes as the bundle holds them, compressed or not, from the offset and length pair at
  // offsets 8 and 12.
  std::string Stored;
};

// Every index field below is read through this, always four bytes wide.
uint64_t Word(const std::string& data, uint64_t at) { return format_readers::Le(data, at, 4); }

// The section starts with a count word, and the 48-byte entries begin at offset 16.
std::vector<Entry> ReadEntries(const std::string& data) {
  std::vector<Entry> entries;
  const uint64_t count = Word(data, 0);
  // Stops at the count or when the next entry would run past the data, so a short section yields
  // fewer entries; six entries need 16 + 48 * 6 = 304 bytes.
  for (uint64_t i = 0; i < count && 16 + 48 * (i + 1) <= data.size(); ++i) {
    const uint64_t at = 16 + 48 * i;
    Entry entry;
    entry.Path = data.substr(Word(data, at), Word(data, at + 4));
    entry.Stored = data.substr(Word(data, at + 8), Word(data, at + 12));
    entry.OriginalSize = Word(data, at + 16);
    // Only the low byte is the encoding; the upper bits of the word are masked off.
    entry.Encoding = static_cast<uint32_t>(Word(data, at + 20) & 0xFF);
    entries.push_back(entry);
  }
  return entries;
}

// The one gzip member in member, decoded by zlib; false when it is not one.
bool Gunzip(const std::string& member, std::string& out) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  // Window bits 15 plus 16 decode a gzip wrapper only, so a raw or zlib stream fails.
  if (inflateInit2(&stream, 16 + 15) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  stream.avail_in = static_cast<uInt>(member.size());
  out.clear();
  int result = Z_OK;
  char piece[65536];
  // Decodes 64 KiB at a time until the stream ends or errs.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(piece, sizeof piece - stream.avail_out);
    // A buffer error with no input left means the member is cut short; without this break the loop
    // would keep calling inflate.
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  // Bytes left after the stream's end also count as failure, so this accepts exactly one member.
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole;
}

// The size of bytes as one gzip member at level, as zlib writes it.
uint64_t GzipSize(const std::string& bytes, int level) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  // The same gzip wrapper, memory level and strategy for every level, so sizes depend only on the
  // level.
  if (deflateInit2(&stream, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  // deflateBound plus a margin lets the single Z_FINISH call below end the stream.
  std::vector<unsigned char> out(deflateBound(&stream, bytes.size()) + 64);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // Anything but Z_STREAM_END gives 0 rather than a partial size.
  const uint64_t size = result == Z_STREAM_END ? stream.total_out : 0;
  deflateEnd(&stream);
  return size;
}

// A fixed seed gives the same bytes on every run; such bytes barely compress.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::string Text(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    // The numbers vary (i * 7919 % 1000), so the lines differ but still compress very well.
    text += "<li class=\"item\">entry " + std::to_string(i * 7919 % 1000) + "</li>\n";
  }
  return text;
}

class CompressedBundleTest : public test_files::InFreshFolder {
 protected:
  // Files that compress by very different amounts, one larger than what a
  // worker keeps in memory.
  void MakeTree() {
    Put("web/index.html", Text(200));
    Put("web/large.css", Text(60000));
    // The empty and one-byte files cannot gain, nor can the random photo.
    Put("web/empty.txt", "");
    Put("web/tiny.txt", "a");
    Put("web/photo.jpg", RandomBytes(70000, 1));
    // Half random, half repeated: gains about half.
    Put("web/half.bin", RandomBytes(20000, 2) + std::string(20000, 'x'));
  }
  // An empty gain or level leaves the bundle's default; the cases below take an empty gain as 10,
  // and the report names level 6.
  static AssemblyRequest Request(const std::string& gain, const std::string& level = "") {
    AssemblyRequest request;
    request.Bundle.emplace();
    request.Bundle->BundleName = "web";
    request.TargetName = "x86_64-linux";
    request.Bundle->Sources.push_back({"web", ""});
    request.Bundle->Compress = "gzip";
    request.Bundle->CompressMinGain = gain;
    request.Bundle->CompressLevel = level;
    return request;
  }
  // EXPECT rather than ASSERT, so a failed parse still returns whatever ReadEntries finds in the
  // section.
  static std::vector<Entry> Written() {
    const ObjectView view = ReadElfObject(Slurp("web.o"));
    EXPECT_TRUE(view.ok) << view.problem;
    return ReadEntries(view.sectionBytes);
  }
};

TEST_F(CompressedBundleTest, StoresCompressedOnlyWhatGainsEnough) {
  MakeTree();
  struct Case {
    const char* gain;
    std::vector<std::string> compressed;  // the rest stored as they are
  } const cases[] = {
      {"", {"half.bin", "index.html", "large.css"}},  // 10 by default
      {"0", {"half.bin", "index.html", "large.css"}},
      {"40", {"half.bin", "index.html", "large.css"}},
      {"60", {"index.html", "large.css"}},
      {"95", {"large.css"}},  // repeats itself: gains over 95 percent
      {"99", {}},
      {"100", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("gain ") + c.gain);
    const AssemblyReport report = Assemble(Request(c.gain));
    ASSERT_TRUE(report.Succeeded) << report.Failure;
    // The empty case is taken as the default 10.
    const unsigned gain = *c.gain == '\0' ? 10 : static_cast<unsigned>(std::stoul(c.gain));
    std::vector<std::string> compressed;
    for (const Entry& entry : Written()) {
      const std::string original = Slurp("web/" + entry.Path);
      EXPECT_EQ(entry.OriginalSize, original.size()) << entry.Path;
      if (entry.Encoding == 1) {
        compressed.push_back(entry.Path);
        std::string decoded;
        EXPECT_TRUE(Gunzip(entry.Stored, decoded)) << entry.Path;
        EXPECT_EQ(decoded, original) << entry.Path;
        // For gain 60, the 40000-byte half.bin must store at most 16000 bytes; its random half
        // keeps it above that, so it stays uncompressed at 60.
        EXPECT_LE(entry.Stored.size() * 100, original.size() * (100 - gain)) << entry.Path;
      } else {
        EXPECT_EQ(entry.Encoding, 0u) << entry.Path;
        EXPECT_EQ(entry.Stored, original) << entry.Path;
        // Left as it is only when compressing would not have gained enough.
        if (!original.empty() && gain < 100) {
          // Skipped for empty files, which cannot meet a strict bound, and at gain 100, where the
          // bound is zero.
          EXPECT_GT(GzipSize(original, 6) * 100, original.size() * (100 - gain)) << entry.Path;
        }
      }
    }
    // Compared in index order, so each expected list is given in that order.
    EXPECT_EQ(compressed, c.compressed);
    ASSERT_GE(report.Lines.size(), 3u);
    // The third report line gives the count compressed out of the six files and the total stored
    // bytes, summed from the module again.
    EXPECT_EQ(report.Lines[2],
              "Compressed with gzip at level 6: " + std::to_string(c.compressed.size()) +
                  " of 6 files, " + std::to_string([] {
                    uint64_t stored = 0;
                    for (const Entry& entry : Written()) stored += entry.Stored.size();
                    return stored;
                  }()) + " bytes stored");
  }
}

TEST_F(CompressedBundleTest, EachLevelWritesItsOwnMember) {
  MakeTree();
  uint64_t fastest = 0, smallest = 0;
  for (int level = 1; level <= 9; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const AssemblyReport report = Assemble(Request("", std::to_string(level)));
    ASSERT_TRUE(report.Succeeded) << report.Failure;
    for (const Entry& entry : Written()) {
      // Only large.css is checked, since it is compressed at every level.
      if (entry.Path != "large.css") continue;
      ASSERT_EQ(entry.Encoding, 1u);
      const std::string original = Slurp("web/large.css");
      std::string decoded;
      EXPECT_TRUE(Gunzip(entry.Stored, decoded));
      EXPECT_EQ(decoded, original);
      // As zlib makes it at this level: the level was the one asked for.
      EXPECT_EQ(entry.Stored.size(), GzipSize(original, level));
      // No time and no system in the member's header: the same everywhere.
      ASSERT_GE(entry.Stored.size(), 10u);
      // Bytes 4 to 7 of a gzip header hold the time and byte 9 the system; zero and 255 keep the
      // member the same on every machine and run.
      EXPECT_EQ(entry.Stored.substr(4, 4), std::string(4, '\0'));
      EXPECT_EQ(static_cast<unsigned char>(entry.Stored[9]), 255u);
      if (level == 1) fastest = entry.Stored.size();
      if (level == 9) smallest = entry.Stored.size();
    }
  }
  // Level 9 must beat level 1 strictly on large.css.
  EXPECT_LT(smallest, fastest);
}

TEST_F(CompressedBundleTest, SameBytesWhateverTheThreads) {
  MakeTree();
  // Forty more files of 10 to 517 lines each.
  for (int i = 0; i < 40; ++i) Put("web/many/" + std::to_string(i) + ".html", Text(10 + i * 13));
  // Beyond what a worker keeps in memory, as it is and compressed.
  Put("web/big.bin", RandomBytes(6 << 20, 3));
  std::string hex;
  // Text of 16 symbols, so it compresses while staying beyond a worker's memory.
  for (const char c : RandomBytes(3 << 20, 4)) hex += "0123456789abcdef"[c & 0xF];
  Put("web/big.txt", hex);
  std::string first;
  // One thread comes again last, so a repeated single-thread run is also compared.
  for (const unsigned threads : {1u, 2u, 3u, 8u, 1u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    AssemblyRequest request = Request("");
    request.Bundle->Threads = threads;
    request.ZeroTerminate = true;
    const AssemblyReport report = Assemble(request);
    ASSERT_TRUE(report.Succeeded) << report.Failure;
    const std::string module = Slurp("web.o");
    if (first.empty()) {
      first = module;
      // 48 = 6 from MakeTree, 40 under many/ and the two big files.
      ASSERT_EQ(Written().size(), 48u);
    } else {
      // The whole module is compared byte for byte, not only the index.
      EXPECT_TRUE(module == first) << "the module differs from the first run's";
    }
  }
}

}  // namespace
