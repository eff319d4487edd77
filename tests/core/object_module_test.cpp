// The i386 Windows module byte for byte, read back field by field: with no
// option set the COFF writer keeps the layout modules have always had.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "alignment.h"
#include "coff_reader.h"
#include "object_format.h"

using namespace quillbyte;

namespace {

// The default module for a label (symbol "_" + label) and an alignment.
std::string Module(const std::string& data, const std::string& label, uint32_t alignment) {
  // Only the label and the alignment are set; every other option keeps its default, which is the
  // layout the expected bytes below describe.
  ObjectOptions options;
  options.LabelName = label;
  options.Alignment = alignment;
  std::string why;
  const auto writer = MakeObjectWriter(options, why);
  EXPECT_TRUE(writer) << why;
  // An empty module makes the caller's checks fail on its size and content instead of stopping on
  // a null writer.
  if (!writer) return std::string();
  const uint32_t size = static_cast<uint32_t>(data.size());
  const std::string head = writer->Head(size);
  // The head is built twice, for the real size and for zero, and both must have one length, so
  // where the data starts does not depend on how much of it there is.
  EXPECT_EQ(head.size(), writer->Head(0).size()) << "the head's length follows the data size";
  return head + data + writer->Tail(size);
}

// Each byte becomes two uppercase hex digits and a space, e.g. 0x4C gives "4C ", so a failed
// comparison prints bytes a reader can line up.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace

TEST(ObjectModule, WorkedExampleByteForByte) {
  const std::string want =
      std::string("\x4C\x01\x01\x00\x00\x00\x00\x00\x3F\x00\x00\x00\x01\x00\x00\x00\x00\x00\x05\x00", 20) +
      std::string("\x2E\x64\x61\x74\x61\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00"
                  "\x3C\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x40\x00\x30\xC0", 40) +
      "abc" +
      std::string("\x00\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00", 18) +
      std::string("\x40\x00\x00\x00", 4) + "_abc" + std::string(57, '\0');
  // The pieces are 20 + 40 + 3 + 18 + 4 + 4 + 57 = 146 bytes, the same file size FieldsReadBack
  // expects for three data bytes and a three-character label.
  ASSERT_EQ(want.size(), 146u);
  const std::string have = Module("abc", "abc", 4);
  EXPECT_EQ(Hex(have), Hex(want));
}

// Each alignment the window and the command line offer gets the section flag
// the PE/COFF documents give for it (IMAGE_SCN_ALIGN_1BYTES = 0x00100000 up to
// IMAGE_SCN_ALIGN_8192BYTES = 0x00E00000); anything else is refused.
TEST(ObjectModule, AlignmentFlags) {
  const std::pair<const char*, uint32_t> documented[] = {
      {"1", 0x00100000},    {"2", 0x00200000},    {"4", 0x00300000},    {"8", 0x00400000},
      {"16", 0x00500000},   {"32", 0x00600000},   {"64", 0x00700000},   {"128", 0x00800000},
      {"256", 0x00900000},  {"512", 0x00A00000},  {"1024", 0x00B00000}, {"2048", 0x00C00000},
      {"4096", 0x00D00000}, {"8192", 0x00E00000}};
  // Each flag is ORed into the base 0xC0000040; FindAlignment must know the text, and the module
  // built with its Bytes must carry exactly that flag.
  for (const auto& [text, flag] : documented) {
    const Alignment* entry = FindAlignment(text);
    ASSERT_NE(entry, nullptr) << text;
    const CoffView v = ReadCoff(Module("x", "x", entry->Bytes));
    EXPECT_EQ(v.sectionFlags, 0xC0000040u | flag) << text;
  }
  // Only the table's exact decimal texts are found: no leading zero, space or sign, no value that
  // is not a power of two, nothing above 8192 and no zero.
  for (const char* text : {"3", "016", "4 ", "", "40", " 4", "+4", "16384", "0"}) {
    EXPECT_EQ(FindAlignment(text), nullptr) << "'" << text << "'";
  }
  // The writer refuses such byte counts on its own as well, and the reason it gives must name the
  // alignment.
  for (uint32_t bytes : {0u, 3u, 12u, 16384u, 0x80000000u}) {
    ObjectOptions options;
    options.LabelName = "x";
    options.Alignment = bytes;
    std::string why;
    EXPECT_FALSE(MakeObjectWriter(options, why)) << bytes;
    EXPECT_NE(why.find("alignment"), std::string::npos) << why;
  }
  const std::string top = Module("x", "x", 8192);
  // Bytes 56 to 59, that is 20 header bytes plus 36 into the section header, hold the flags
  // little-endian: 0xC0000040 | 0x00E00000 = 0xC0E00040 reads as 40 00 E0 C0.
  EXPECT_EQ(Hex(top.substr(56, 4)), "40 00 E0 C0 ");
}

// Header, section and symbol fields for sizes and names around the limits.
TEST(ObjectModule, FieldsReadBack) {
  // The string table is 4 + 1 + label + 1 bytes but at least 64, e.g. label 200 gives 206 while
  // label 58 fills 64 exactly; the file is 60 + data + 18 + table + bytes past, so data 0 and
  // label 3 give 60 + 0 + 18 + 64 + 1 = 143.
  struct Case {
    size_t dataSize;
    size_t labelLength;
    uint32_t wantTableSize;
    uint64_t wantFileSize;
    size_t wantBytesPastTable;  // the fixed 64-byte table leaves one zero past it
  } const cases[] = {
      {0, 3, 64, 143, 1},   {3, 3, 64, 146, 1},  {7, 0, 64, 150, 1}, {1, 58, 64, 144, 1},
      {2, 59, 65, 145, 0},  {2, 60, 66, 146, 0}, {5, 200, 206, 5 + 82 + 201 + 1, 0},
  };
  for (const Case& c : cases) {
    std::string data(c.dataSize, '\0');
    // The bytes run 1, 38, 75 and on, so the data read back cannot match by merely being zero.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 37 + 1);
    const std::string label(c.labelLength, 'L');
    const std::string file = Module(data, label, 16);
    SCOPED_TRACE("data " + std::to_string(c.dataSize) + ", label " + std::to_string(c.labelLength));
    EXPECT_EQ(file.size(), c.wantFileSize);
    const CoffView v = ReadCoff(file);
    ASSERT_TRUE(v.ok) << v.problem;
    EXPECT_EQ(v.machine, 0x014C);
    EXPECT_EQ(v.sections, 1);
    EXPECT_EQ(v.timeStamp, 0u);
    // The data starts at 60, after the 20-byte header and the 40-byte section header, so the
    // symbol table follows it at 60 plus the data size.
    EXPECT_EQ(v.symbolTable, 60 + c.dataSize);
    EXPECT_EQ(v.symbols, 1u);
    EXPECT_EQ(v.optionalHeader, 0);
    EXPECT_EQ(v.characteristics, 5);
    EXPECT_EQ(v.sectionName, std::string(".data\0\0\0", 8));
    EXPECT_EQ(v.virtualSize + v.virtualAddress + v.relocPointer + v.linePointer + v.relocs + v.lines, 0u);
    EXPECT_EQ(v.rawPointer, 60u);
    EXPECT_EQ(v.rawSize, c.dataSize);
    EXPECT_EQ(v.data, data);
    // Alignment 16 gives 0x00500000, ORed into 0xC0000040.
    EXPECT_EQ(v.sectionFlags, 0xC0500040u);
    EXPECT_EQ(v.nameOffset, 4u);
    EXPECT_EQ(v.value, 0u);
    EXPECT_EQ(v.sectionNumber, 1);
    EXPECT_EQ(v.type, 0);
    EXPECT_EQ(v.storageClass, 2);
    EXPECT_EQ(v.auxCount, 0);
    EXPECT_EQ(v.stringTableSize, c.wantTableSize);
    EXPECT_EQ(v.symbolName, "_" + label);
    EXPECT_EQ(v.afterTable, std::string(c.wantBytesPastTable, '\0'));
  }
}

TEST(ObjectModule, FiftyEightByteLabelHasExactlyTwoZerosAfterIt) {
  const std::string file = Module("", std::string(58, 'q'), 1);
  EXPECT_EQ(file.size(), 143u);
  // Offset 82 + 59 lies past the table's 4-byte size and "_" with 58 characters; the two zeros
  // left are the name's terminator, which ends the 64-byte table exactly, and the one byte after
  // the table.
  EXPECT_EQ(file.substr(82 + 59), std::string(2, '\0'));
}

TEST(ObjectModule, LargestDataKeepsOffsetsIn32Bits) {
  // An empty name, one that exactly fills the 64-byte table and one that makes the table longer,
  // so the largest data size must allow for each tail.
  for (uint32_t labelLength : {0u, 58u, 299u}) {
    ObjectOptions options;
    options.LabelName = std::string(labelLength, 'n');
    std::string why;
    const auto writer = MakeObjectWriter(options, why);
    ASSERT_TRUE(writer) << why;
    const uint32_t max = writer->MaxDataSize();
    const uint64_t fileSize = writer->Head(max).size() + uint64_t{max} + writer->Tail(max).size();
    EXPECT_EQ(fileSize, 0xFFFFFFFFull) << labelLength;
    // The four bytes at offset 8 of the head are the symbol table's pointer, which must still
    // equal the data size plus 60.
    EXPECT_EQ(LittleEndian(writer->Head(max), 8, 4), uint64_t{max} + 60) << labelLength;
  }
}
