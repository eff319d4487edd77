// Default names proposed for chosen source paths.
#include <gtest/gtest.h>

#include "names.h"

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
