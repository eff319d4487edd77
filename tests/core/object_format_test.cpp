// Every target's writer, read back by a reader of its format: machine, data
// section, alignment, symbols; the head's length; the largest data; the target
// table and the texts beside a module.
#include "object_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "format_readers.h"
#include "source_texts.h"

using namespace quillbyte;

namespace {

struct Built {
  std::string module;
  size_t headSize;
  uint32_t maxDataSize;
};

Built Build(const ObjectOptions& options, const std::string& data) {
  std::string why;
  const auto writer = MakeObjectWriter(options, why);
  if (!writer) {
    ADD_FAILURE() << why;
    return Built{};
  }
  const uint32_t size = static_cast<uint32_t>(data.size());
  const std::string head = writer->Head(size);
  return Built{head + data + writer->Tail(size), head.size(), writer->MaxDataSize()};
}

ObjectView Read(ObjectFormat format, const std::string& module) {
  switch (format) {
    case ObjectFormat::Coff:
      return ReadCoffObject(module);
    case ObjectFormat::Elf:
      return ReadElfObject(module);
    case ObjectFormat::MachO:
      return ReadMachOObject(module);
  }
  return ObjectView{};
}

const ObjectSymbol* Find(const ObjectView& view, const std::string& name) {
  for (const ObjectSymbol& symbol : view.symbols) {
    if (symbol.name == name) return &symbol;
  }
  return nullptr;
}

struct TargetCase {
  const char* name;
  ObjectFormat format;
  uint32_t machine;
  bool is64;
  uint32_t elfFlags;
  const char* symbol;  // for the label "blob"
  bool masmInclude, cHeader;
  const char* suffix;
};

// What each target must look like, from the formats' documents.
const TargetCase kTargetCases[] = {
    {"i386-windows", ObjectFormat::Coff, 0x014C, false, 0, "_blob", true, false, ".obj"},
    {"x86_64-windows", ObjectFormat::Coff, 0x8664, false, 0, "blob", true, false, ".obj"},
    {"aarch64-windows", ObjectFormat::Coff, 0xAA64, false, 0, "blob", false, false, ".obj"},
    {"x86_64-linux", ObjectFormat::Elf, 62, true, 0, "blob", false, true, ".o"},
    {"i386-linux", ObjectFormat::Elf, 3, false, 0, "blob", false, true, ".o"},
    {"aarch64-linux", ObjectFormat::Elf, 183, true, 0, "blob", false, true, ".o"},
    {"arm-linux", ObjectFormat::Elf, 40, false, 0x05000400, "blob", false, true, ".o"},
    {"riscv64-linux", ObjectFormat::Elf, 243, true, 0x4, "blob", false, true, ".o"},
    {"x86_64-macos", ObjectFormat::MachO, 0x01000007, true, 0, "_blob", false, true, ".o"},
    {"aarch64-macos", ObjectFormat::MachO, 0x0100000C, true, 0, "_blob", false, true, ".o"},
};

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 73 + 5);
  return data;
}

}  // namespace

TEST(ObjectFormat, TargetTable) {
  int count = 0;
  const TargetInfo* targets = Targets(count);
  ASSERT_EQ(count, static_cast<int>(sizeof kTargetCases / sizeof kTargetCases[0]));
  EXPECT_STREQ(DefaultTarget().Name, "i386-windows");
  std::string names;
  for (int i = 0; i < count; ++i) {
    const TargetCase& c = kTargetCases[i];
    SCOPED_TRACE(c.name);
    const TargetInfo* target = FindTarget(c.name);
    ASSERT_EQ(target, &targets[i]);
    EXPECT_EQ(target->Format, c.format);
    EXPECT_EQ(SymbolNameFor(*target, "blob"), c.symbol);
    EXPECT_EQ(target->MasmIncludeByDefault, c.masmInclude);
    EXPECT_EQ(target->CHeaderByDefault, c.cHeader);
    EXPECT_STREQ(target->ModuleSuffix, c.suffix);
    names += (names.empty() ? "" : ", ") + std::string(c.name);
  }
  EXPECT_EQ(TargetNames(), names);
  for (const char* unknown : {"", "i386", "x86_64-Linux", "i386-windows ", "arm64-macos"}) {
    EXPECT_EQ(FindTarget(unknown), nullptr) << "'" << unknown << "'";
  }
}

// Every target, alignment and option set: the reader finds the data where the
// section says, aligned as asked, under the decorated symbol.
TEST(ObjectFormat, EveryTargetReadsBack) {
  struct OptionCase {
    uint32_t alignment;
    bool readOnly, zeroTerminate, endSymbol;
  } const optionCases[] = {
      {1, false, false, false},  {4, false, false, false},  {16, true, true, false},
      {8192, false, true, true}, {4096, true, false, true},
  };
  for (const TargetCase& t : kTargetCases) {
    for (const OptionCase& o : optionCases) {
      for (size_t dataSize : {size_t{0}, size_t{1}, size_t{4099}}) {
        SCOPED_TRACE(std::string(t.name) + ", align " + std::to_string(o.alignment) +
                     (o.readOnly ? ", read-only" : "") + (o.zeroTerminate ? ", terminated" : "") +
                     (o.endSymbol ? ", end symbol" : "") + ", " + std::to_string(dataSize) +
                     " bytes");
        ObjectOptions options;
        options.Target = FindTarget(t.name);
        options.LabelName = "blob";
        options.Alignment = o.alignment;
        options.ReadOnly = o.readOnly;
        options.ZeroTerminate = o.zeroTerminate;
        options.EndSymbol = o.endSymbol;
        const std::string data = Pattern(dataSize);
        const Built built = Build(options, data);
        EXPECT_EQ(built.headSize, Build(options, Pattern(77)).headSize);
        const ObjectView v = Read(t.format, built.module);
        ASSERT_TRUE(v.ok) << v.problem;
        EXPECT_EQ(v.machine, t.machine);
        if (t.format == ObjectFormat::Elf) {
          EXPECT_EQ(v.is64, t.is64);
          EXPECT_EQ(v.flags, t.elfFlags);
          EXPECT_TRUE(v.hasGnuStackNote);
        }
        if (t.format == ObjectFormat::MachO) {
          EXPECT_EQ(v.platform, 1u);  // PLATFORM_MACOS
          EXPECT_EQ(v.segmentName, o.readOnly ? "__TEXT" : "__DATA");
        }
        const char* const sectionNames[3][2] = {
            {".data", ".rdata"}, {".data", ".rodata"}, {"__data", "__const"}};
        EXPECT_EQ(v.sectionName, sectionNames[static_cast<int>(t.format)][o.readOnly]);
        EXPECT_EQ(v.writable, !o.readOnly);
        EXPECT_EQ(v.alignment, o.alignment);
        EXPECT_EQ(v.dataOffset, built.headSize);
        EXPECT_EQ(v.sectionBytes, data + std::string(o.zeroTerminate ? 1 : 0, '\0'));
        ASSERT_EQ(v.symbols.size(), o.endSymbol ? 2u : 1u);
        const ObjectSymbol* start = Find(v, t.symbol);
        ASSERT_NE(start, nullptr);
        EXPECT_TRUE(start->global);
        EXPECT_EQ(start->section, 1);
        EXPECT_EQ(start->value, 0u);
        if (t.format == ObjectFormat::Elf) {
          EXPECT_EQ(start->size, dataSize);
          EXPECT_EQ(start->kind, 1u);  // STT_OBJECT
        }
        if (o.endSymbol) {
          const ObjectSymbol* end = Find(v, std::string(t.symbol) + "_end");
          ASSERT_NE(end, nullptr);
          EXPECT_TRUE(end->global);
          EXPECT_EQ(end->section, 1);
          EXPECT_EQ(end->value, dataSize);
        }
        EXPECT_LE(uint64_t{built.maxDataSize} + built.module.size() - dataSize, 0xFFFFFFFFull);
      }
    }
  }
}

// The largest data each writer accepts fills the 32-bit file offsets exactly.
TEST(ObjectFormat, LargestDataFillsThirtyTwoBitOffsets) {
  for (const TargetCase& t : kTargetCases) {
    for (bool terminated : {false, true}) {
      ObjectOptions options;
      options.Target = FindTarget(t.name);
      options.LabelName = "blob";
      options.ZeroTerminate = terminated;
      std::string why;
      const auto writer = MakeObjectWriter(options, why);
      ASSERT_TRUE(writer) << why;
      const uint32_t max = writer->MaxDataSize();
      EXPECT_EQ(writer->Head(max).size() + uint64_t{max} + writer->Tail(max).size(), 0xFFFFFFFFull)
          << t.name << (terminated ? ", terminated" : "");
    }
  }
}

TEST(ObjectFormat, SafeSehMarksOnlyI386Windows) {
  ObjectOptions options;
  options.LabelName = "blob";
  options.SafeSeh = true;
  const ObjectView v = ReadCoffObject(Build(options, "abc").module);
  ASSERT_TRUE(v.ok) << v.problem;
  const ObjectSymbol* feat = Find(v, "@feat.00");
  ASSERT_NE(feat, nullptr);
  EXPECT_EQ(feat->value, 1u);
  EXPECT_EQ(feat->section, -1);  // IMAGE_SYM_ABSOLUTE
  EXPECT_EQ(feat->kind, 3u);     // IMAGE_SYM_CLASS_STATIC
  EXPECT_EQ(Find(ReadCoffObject(Build(ObjectOptions{nullptr, "blob"}, "abc").module), "@feat.00"),
            nullptr);
  for (const TargetCase& t : kTargetCases) {
    if (std::string(t.name) == "i386-windows") continue;
    options.Target = FindTarget(t.name);
    std::string why;
    EXPECT_FALSE(MakeObjectWriter(options, why)) << t.name;
    EXPECT_NE(why.find("i386-windows"), std::string::npos) << why;
    EXPECT_NE(why.find(t.name), std::string::npos) << why;
  }
}

TEST(SourceTexts, MasmIncludeByteForByte) {
  EXPECT_EQ(MasmIncludeText("blob", 4099),
            "; -----------------------------------------------------\r\n"
            "; Include the contents of this file in your source file\r\n"
            "; to access the data as an OFFSET and use the equate as\r\n"
            "; the byte count for the file data in the object module\r\n"
            "; -----------------------------------------------------\r\n"
            "EXTERNDEF blob:DWORD\r\n"
            "ln_blob equ <4099>\r\n");
}

TEST(SourceTexts, CHeader) {
  struct Case {
    const char* target;
    const char* label;
    uint32_t size;
    bool endSymbol;
    const char* guard;
    const char* sizeLine;
    const char* lineEnd;
  } const cases[] = {
      {"x86_64-linux", "blob", 4099, false, "QUILLBYTE_blob_H", "#define blob_size 4099u", "\n"},
      {"i386-windows", "Big$data.x", 0xFFFFFFFFu, true, "QUILLBYTE_Big_24data_2Ex_H",
       "#define Big$data.x_size 4294967295u", "\r\n"},
      {"aarch64-macos", "e", 0, true, "QUILLBYTE_e_H", "#define e_size 0u", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ObjectOptions options;
    options.Target = FindTarget(c.target);
    options.LabelName = c.label;
    options.EndSymbol = c.endSymbol;
    const std::string text = CHeaderText(options, c.size);
    const std::string nl = c.lineEnd;
    const std::string label = c.label;
    // The C name is the label itself: the compiler adds any '_' the target wants.
    for (const std::string& line :
         {"#ifndef " + std::string(c.guard), "#define " + std::string(c.guard),
          std::string("extern \"C\" {"), "extern const unsigned char " + label + "[];",
          std::string(c.sizeLine)}) {
      EXPECT_NE(text.find(nl + line + nl), std::string::npos) << "no line '" << line << "' in\n"
                                                              << text;
    }
    EXPECT_EQ(text.find("extern const unsigned char " + label + "_end[];") != std::string::npos,
              c.endSymbol);
    EXPECT_EQ(text.find("char _" + label), std::string::npos) << text;
    const std::string last = "#endif /* " + std::string(c.guard) + " */" + nl;
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last);
    if (nl == "\n") {
      EXPECT_EQ(text.find('\r'), std::string::npos);
    }
  }
}

TEST(SourceTexts, NasmInclude) {
  struct Case {
    const char* target;
    bool endSymbol;
    const char* want;
  } const cases[] = {
      {"i386-windows", false, "extern _blob\r\nblob_size equ 300\r\n"},
      {"x86_64-windows", true, "extern blob\r\nextern blob_end\r\nblob_size equ 300\r\n"},
      {"x86_64-linux", false, "extern blob\nblob_size equ 300\n"},
      {"x86_64-macos", true, "extern _blob\nextern _blob_end\nblob_size equ 300\n"},
  };
  for (const Case& c : cases) {
    ObjectOptions options;
    options.Target = FindTarget(c.target);
    options.LabelName = "blob";
    options.EndSymbol = c.endSymbol;
    const std::string text = NasmIncludeText(options, 300);
    // One comment line, then the declarations.
    ASSERT_EQ(text[0], ';') << c.target;
    EXPECT_EQ(text.substr(text.find('\n') + 1), c.want) << c.target;
  }
}
