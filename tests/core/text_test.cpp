// Tables of cases for the text routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text.h"

using namespace quillbyte;

namespace {

// A destination filled with a canary byte, to see what a routine wrote.
struct Area {
  // Filled with '#' so any byte a routine did not write keeps it; a text given to the second
  // constructor must fit in 63 bytes and its terminator.
  char bytes[64];
  Area() { std::memset(bytes, '#', sizeof bytes); }
  explicit Area(const char* text) : Area() { std::strcpy(bytes, text); }
};

}  // namespace

TEST(Text, LengthAndCopy) {
  EXPECT_EQ(TextLength(""), 0u);
  EXPECT_EQ(TextLength("abc"), 3u);
  // Bytes above 0x7F count one each, so the length is in bytes: 4 here.
  EXPECT_EQ(TextLength("\xff\x80 x"), 4u);
  Area empty;
  CopyText("", empty.bytes);
  EXPECT_EQ(empty.bytes[0], 0);
  // An empty text copies only its terminator.
  EXPECT_EQ(empty.bytes[1], '#') << "copied past the terminator";
  Area word;
  CopyText("a\xe9z", word.bytes);
  EXPECT_STREQ(word.bytes, "a\xe9z");
  EXPECT_EQ(word.bytes[4], '#');
}

TEST(Text, AppendTexts) {
  Area a;
  a.bytes[0] = 0;
  // The first argument counts the texts that follow; the call returns the destination, and ".obj"
  // goes after the empty text already there.
  EXPECT_EQ(AppendTexts(1, a.bytes, ".obj"), a.bytes);
  EXPECT_STREQ(a.bytes, ".obj");
  EXPECT_EQ(a.bytes[5], '#');
  AppendTexts(1, a.bytes, "");
  EXPECT_STREQ(a.bytes, ".obj");
  Area b("ln_");
  // Six texts, one empty, after "ln_": 3 + 3 + 5 + 1 + 0 + 1 + 1 = 14 bytes with the terminator at
  // 14, so byte 15 must stay '#'.
  AppendTexts(6, b.bytes, "abc", " equ ", "<", "", "3", ">");
  EXPECT_STREQ(b.bytes, "ln_abc equ <3>");
  EXPECT_EQ(b.bytes[15], '#');
}

TEST(Text, ReplaceAll) {
  struct Case {
    const char *source, *pattern, *replacement, *want;
  } const cases[] = {
      {"my pic.old.bmp", ".", "_", "my pic_old_bmp"},
      {"a..b", ".", "_", "a__b"},
      {"aaa", "aa", "X", "Xa"},
      {"aaaa", "aa", "X", "XX"},
      {"a", "aa", "X", "a"},
      {"", ".", "_", ""},
      {"x.y", ".", "", "xy"},
      {"a.b", ".", "<->", "a<->b"},
  };
  // Matches are replaced left to right without overlap, so "aaa" gives "Xa" and "aaaa" gives "XX";
  // the replacement may be empty or longer than the pattern.
  for (const Case& c : cases) {
    Area out;
    ReplaceAll(c.source, out.bytes, c.pattern, c.replacement);
    EXPECT_STREQ(out.bytes, c.want) << "source '" << c.source << "' pattern '" << c.pattern << "'";
  }
  Area inPlace("a b.c d");
  // Source and destination may be one area, here with a replacement as long as the pattern.
  ReplaceAll(inPlace.bytes, inPlace.bytes, " ", "_");
  EXPECT_STREQ(inPlace.bytes, "a_b.c_d");
}

TEST(Text, FileNameFromPath) {
  struct Case {
    const char* path;
    int32_t result;
    const char* want;
  } const cases[] = {
      {"C:\\data\\my pic.old.bmp", 0, "my pic.old.bmp"},
      {"C:\\dir\\", 0, ""},
      {"\\rest.txt", 0, "rest.txt"},
      {"C:\\a\\b/c.d", 0, "b/c.d"},
      {"C:/a/b.txt", -1, "former"},
      {"", -1, "former"},
  };
  for (const Case& c : cases) {
    Area out("former");
    // Only a backslash separates: the name follows the last one, a slash stays in it and a
    // trailing backslash leaves it empty; without any backslash the result is -1 and the
    // destination keeps what it held.
    EXPECT_EQ(FileNameFromPath(c.path, out.bytes), c.result) << c.path;
    EXPECT_STREQ(out.bytes, c.want) << c.path;
  }
}

TEST(Text, Decimals) {
  struct UnsignedCase {
    uint32_t value;
    const char* want;
  } const unsignedCases[] = {{0, "0"}, {2147483648u, "2147483648"}, {4294967295u, "4294967295"}};
  for (const UnsignedCase& c : unsignedCases) {
    Area out;
    FormatUnsignedDecimal(c.value, out.bytes);
    EXPECT_STREQ(out.bytes, c.want);
    // The terminator follows the last digit and the byte after it must still be '#'; 4294967295
    // takes the most digits, ten.
    EXPECT_EQ(out.bytes[std::strlen(c.want) + 1], '#') << "wrote past the terminator";
  }
}
