// Default names proposed for chosen source paths.
#include <gtest/gtest.h>

#include "names.h"
#include "source_texts.h"

using quillbyte::DeriveNames;
using quillbyte::DeriveNamesFromAnyPath;

TEST(Names, DeriveNames) {
  struct Case {
    const char *path, *label, *module;
  } const cases[] = {
      {"C:\\data\\my pic.old.bmp", "my_pic_old_bmp", "my_pic_old_bmp.obj"},
      {"C:\\Data\\Logo.PNG", "Logo_PNG", "Logo_PNG.obj"},
      {"C:\\x\\README", "README", "README.obj"},
      {"D:\\a b\\c d.e f", "c_d_e_f", "c_d_e_f.obj"},
      {"C:\\dir\\3d scan..final .dat", "3d_scan__final__dat", "3d_scan__final__dat.obj"},
      {"C:\\t\\a+b&c=d.txt", "a+b&c=d_txt", "a+b&c=d_txt.obj"},
      {"C:\\some.dir\\.hidden", "_hidden", "_hidden.obj"},
      {"C:\\\xC4rger \xFC.bin", "\xC4rger_\xFC_bin", "\xC4rger_\xFC_bin.obj"},
      {"no-backslash.txt", "", ".obj"},
      {"C:\\folder\\", "", ".obj"},
  };
  for (const Case& c : cases) {
    const auto names = DeriveNames(c.path);
    EXPECT_EQ(names.LabelName, c.label) << c.path;
    EXPECT_EQ(names.ModuleName, c.module) << c.path;
  }
  // Long names are not cut.
  const std::string longName(300, 'n');
  EXPECT_EQ(DeriveNames(("C:\\" + longName).c_str()).ModuleName, longName + ".obj");
}

TEST(Names, AnySeparatorForTheCommandLine) {
  struct Case {
    const char *path, *label;
  } const cases[] = {
      {"/data/my pic.old.bmp", "my_pic_old_bmp"},
      {"rel/dir.x/a b.c", "a_b_c"},
      {"C:\\w\\x.y", "x_y"},
      {"mixed\\dir/last one", "last_one"},
      {"plain.bin", "plain_bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeriveNamesFromAnyPath(c.path).LabelName, c.label) << c.path;
  }
}

// What MASM-syntax assemblers (JWasm tried) take as a label, and the reason
// given for what they refuse.
TEST(Names, AssemblerNameProblem) {
  struct Case {
    const char *name, *problem;  // "" : taken
  } const cases[] = {
      // Taken, derived or typed.
      {"picture_bmp", ""},
      {"my_pic_old_bmp", ""},
      {"a$b@c?_bin", ""},
      {"ln_dat", ""},
      {"_hidden", ""},
      {"Logo_PNG", ""},
      {"endx", ""},
      {"eax2", ""},
      {"@data_bin", ""},
      // Refused.
      {"1_bin", "starts with a digit"},
      {"3d_scan__final__dat", "starts with a digit"},
      {"data-file_bin", "holds '-', and only letters A to Z, digits, '_', '$', '@' and '?' are allowed"},
      {"caf\xC3\xA9_bin", "holds '\xC3\xA9', and only letters A to Z, digits, '_', '$', '@' and '?' are allowed"},
      {"x+y_bin", "holds '+', and only letters A to Z, digits, '_', '$', '@' and '?' are allowed"},
      {"a+b&c=d_txt", "holds '+', and only letters A to Z, digits, '_', '$', '@' and '?' are allowed"},
      {"two\tparts", "holds the control character 0x09, and only letters A to Z, digits, '_', '$', '@' and '?' are allowed"},
      {"\xC4rger", "holds the byte 0xC4, and only letters A to Z, digits, '_', '$', '@' and '?' are allowed"},
      // What is not UTF-8 is named by its first byte, never copied into the
      // message: an overlong form, a surrogate, a code past U+10FFFF, a
      // lead byte no character has.
      {"\xC0\xAF", "holds the byte 0xC0, and only letters A to Z, digits, '_', '$', '@' and '?' are allowed"},
      {"\xED\xA0\x80", "holds the byte 0xED, and only letters A to Z, digits, '_', '$', '@' and '?' are allowed"},
      {"\xF4\x90\x80\x80", "holds the byte 0xF4, and only letters A to Z, digits, '_', '$', '@' and '?' are allowed"},
      {"\xF8\x88\x80\x80", "holds the byte 0xF8, and only letters A to Z, digits, '_', '$', '@' and '?' are allowed"},
      {"end", "is a reserved word"},
      {"offset", "is a reserved word"},
      {"size", "is a reserved word"},
      {"eax", "is a reserved word"},
      {"EAX", "is a reserved word"},
      {"Mov", "is a reserved word"},
      {"dword", "is a reserved word"},
      {"include", "is a reserved word"},
      {"?", "is a reserved word"},
      {"", "is empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quillbyte::AssemblerNameProblem(c.name), c.problem) << c.name;
  }
  EXPECT_EQ(quillbyte::AssemblerNameProblem(std::string(247, 'n')), "");
  EXPECT_EQ(quillbyte::AssemblerNameProblem(std::string(248, 'n')),
            "is longer than 247 characters");
}

// A label with a control character never gets this far: the run refuses it
// (see the assembly tests' refused requests).
TEST(Names, AssemblerNameWarningNamesTheLabel) {
  EXPECT_EQ(quillbyte::AssemblerNameWarning("picture_bmp"), "");
  EXPECT_EQ(quillbyte::AssemblerNameWarning("1_bin"),
            "the label '1_bin' starts with a digit: MASM-syntax assemblers will not take the "
            "include file");
}

// The C-name rule for headers: what C and C++ can declare, and the name
// offered instead of one they cannot.
TEST(Names, CNames) {
  struct Case {
    const char *text, *problem, *suggestion;
  } const cases[] = {
      {"logo_png", "", "logo_png"},
      {"_1", "", "_1"},
      {"int", "is a C or C++ keyword", "int_"},
      {"class", "is a C or C++ keyword", "class_"},
      {"_Bool", "is a C or C++ keyword", "_Bool_"},
      {"main", "", "main_"},
      {"1abc", "starts with a digit", "_1abc"},
      {"app-icon.png", "holds '-', and a C name holds only letters A to Z, digits and '_'",
       "app_icon_png"},
      {"gr\xC3\xBC\xC3\x9F" "e.txt", "holds '\xC3\xBC', and a C name holds only letters A to Z, digits and '_'",
       "gr____e_txt"},
      {"a\xFF", "holds the byte 0xFF, and a C name holds only letters A to Z, digits and '_'", "a_"},
      {"", "is empty", "_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quillbyte::CNameProblem(c.text), c.problem) << c.text;
    EXPECT_EQ(quillbyte::CNameFor(c.text), c.suggestion) << c.text;
    EXPECT_EQ(quillbyte::CNameProblem(quillbyte::CNameFor(c.text)), "") << c.text;
  }
  EXPECT_NE(quillbyte::CNameWarning("main"), "");
  EXPECT_NE(quillbyte::CNameWarning("__x"), "");
  EXPECT_NE(quillbyte::CNameWarning("_X"), "");
  EXPECT_EQ(quillbyte::CNameWarning("_x"), "");
  EXPECT_EQ(quillbyte::CNameWarning("x__"), "");
}

// Two different labels never share an include guard, whatever their case
// or the bytes that cannot stand in a macro name.
TEST(Names, IncludeGuardsNeverCollide) {
  const char* const pairs[][2] = {
      {"ab", "AB"}, {"d\xC3\xA9", "d__"}, {"a_", "a_5F"}, {"a.b", "a_b"}, {"x", "x_"},
  };
  const auto guardOf = [](const std::string& label) {
    quillbyte::ObjectOptions options;
    options.LabelName = label;
    const std::string text = quillbyte::CHeaderText(options, 1);
    const size_t at = text.find("#ifndef ");
    return text.substr(at, text.find('\n', at) - at);
  };
  for (const auto& pair : pairs) {
    EXPECT_NE(guardOf(pair[0]), guardOf(pair[1])) << pair[0] << " / " << pair[1];
  }
}
