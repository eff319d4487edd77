// The object module byte for byte, read back field by field.
#include <gtest/gtest.h>

#include <string>

#include "coff_reader.h"
#include "object_module.h"

using namespace quillbyte;

namespace {

std::string Module(const std::string& data, const std::string& symbol, uint32_t flag) {
  const ModuleLayout layout = LayoutModule(static_cast<uint32_t>(data.size()),
                                           static_cast<uint32_t>(symbol.size()));
  return ModuleHead(layout, flag) + data + ModuleTail(layout, symbol);
}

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
  ASSERT_EQ(want.size(), 146u);
  const std::string have = Module("abc", "_abc", AlignmentFlag("4"));
  EXPECT_EQ(Hex(have), Hex(want));
}

TEST(ObjectModule, AlignmentFlags) {
  const char* const texts[] = {"1",   "2",   "4",   "8",    "16",   "32",   "64",
                               "128", "256", "512", "1024", "2048", "4096", "8192"};
  for (uint32_t k = 0; k < 14; ++k) {
    EXPECT_EQ(AlignmentFlag(texts[k]), (k + 1) * 0x00100000u) << texts[k];
  }
  for (const char* text : {"3", "016", "4 ", "", "40", " 4", "+4", "16384", "0"}) {
    EXPECT_EQ(AlignmentFlag(text), 0u) << "'" << text << "'";
  }
  const CoffView unaligned = ReadCoff(Module("x", "_x", AlignmentFlag("3")));
  EXPECT_EQ(unaligned.sectionFlags, 0xC0000040u);
  const std::string top = Module("x", "_x", AlignmentFlag("8192"));
  EXPECT_EQ(Hex(top.substr(56, 4)), "40 00 E0 C0 ");
}

// Header, section and symbol fields for sizes and names around the limits.
TEST(ObjectModule, FieldsReadBack) {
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
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 37 + 1);
    const std::string symbol = "_" + std::string(c.labelLength, 'L');
    const std::string file = Module(data, symbol, AlignmentFlag("16"));
    SCOPED_TRACE("data " + std::to_string(c.dataSize) + ", label " + std::to_string(c.labelLength));
    EXPECT_EQ(file.size(), c.wantFileSize);
    const CoffView v = ReadCoff(file);
    ASSERT_TRUE(v.ok) << v.problem;
    EXPECT_EQ(v.machine, 0x014C);
    EXPECT_EQ(v.sections, 1);
    EXPECT_EQ(v.timeStamp, 0u);
    EXPECT_EQ(v.symbolTable, 60 + c.dataSize);
    EXPECT_EQ(v.symbols, 1u);
    EXPECT_EQ(v.optionalHeader, 0);
    EXPECT_EQ(v.characteristics, 5);
    EXPECT_EQ(v.sectionName, std::string(".data\0\0\0", 8));
    EXPECT_EQ(v.virtualSize + v.virtualAddress + v.relocPointer + v.linePointer + v.relocs + v.lines, 0u);
    EXPECT_EQ(v.rawPointer, 60u);
    EXPECT_EQ(v.rawSize, c.dataSize);
    EXPECT_EQ(v.data, data);
    EXPECT_EQ(v.sectionFlags, 0xC0500040u);
    EXPECT_EQ(v.nameOffset, 4u);
    EXPECT_EQ(v.value, 0u);
    EXPECT_EQ(v.sectionNumber, 1);
    EXPECT_EQ(v.type, 0);
    EXPECT_EQ(v.storageClass, 2);
    EXPECT_EQ(v.auxCount, 0);
    EXPECT_EQ(v.stringTableSize, c.wantTableSize);
    EXPECT_EQ(v.symbolName, symbol);
    EXPECT_EQ(v.afterTable, std::string(c.wantBytesPastTable, '\0'));
  }
}

TEST(ObjectModule, FiftyEightByteLabelHasExactlyTwoZerosAfterIt) {
  const std::string symbol = "_" + std::string(58, 'q');
  const std::string file = Module("", symbol, 0);
  EXPECT_EQ(file.size(), 143u);
  EXPECT_EQ(file.substr(82 + 59), std::string(2, '\0'));
}

TEST(ObjectModule, LargestDataKeepsOffsetsIn32Bits) {
  for (uint32_t nameLength : {1u, 59u, 300u}) {
    const uint64_t max = MaxModuleDataSize(nameLength);
    const ModuleLayout layout = LayoutModule(static_cast<uint32_t>(max), nameLength);
    EXPECT_EQ(layout.FileSize, 0xFFFFFFFFull) << nameLength;
    EXPECT_EQ(layout.SymbolTableOffset, max + 60);
  }
}
