// The MASM-name warning follows the assembler of the target's machine: the
// words each one refuses as a symbol and the ones it takes, as measured with
// a MASM-syntax assembler for 32-bit and for 64-bit Windows.
#include <gtest/gtest.h>

#include <string>

#include "names.h"
#include "object_format.h"

using namespace quillbyte;

TEST(MasmNames, ReservedWordsFollowTheTarget) {
  struct Case {
    const char* name;
    bool refusedOnI386, refusedOnX64;
  } const cases[] = {
      // x64 registers and FRAME: only the x64 assembler's.
      {"rax", false, true},
      {"r8d", false, true},
      {"R15", false, true},
      {"rsp", false, true},
      {"sil", false, true},
      {"spl", false, true},
      {"cr8", false, true},
      {"ymm8", false, true},
      {"frame", false, true},
      // The 386's test registers: only the 32-bit assembler's.
      {"tr3", true, false},
      {"TR6", true, false},
      // AVX registers and operand size, and instructions after SSE2: both.
      {"ymm0", true, true},
      {"ymmword", true, true},
      {"vmovdqa", true, true},
      {"VZEROUPPER", true, true},
      {"vfnmsub213sd", true, true},
      {"vpaddd", true, true},
      {"popcnt", true, true},
      {"xsave", true, true},
      {"crc32", true, true},
      // Both assemblers' predefined names.
      {"@f", true, true},
      {"@B", true, true},
      {"@Version", true, true},
      {"@Date", true, true},
      {"@Time", true, true},
      {"@stack", true, true},
      {"@data", true, true},
      {"@code", true, true},
      {"@CurSeg", true, true},
      {"@Environ", true, true},
      {"@Line", true, true},
      {"@Model", true, true},
      {"@CodeSize", true, true},
      {"@Cpu", true, true},
      {"@WordSize", true, true},
      {"@Interface", true, true},
      {"@ReservedStack", true, true},
      // Words both take as names.
      {"@@", false, false},
      {"$", false, false},
      {"uses", false, false},
      {"vectorcall", false, false},
      {"rax_bin", false, false},
      {"vemms", false, false},
      {"vfmadd132", false, false},
      {"@data_bin", false, false},
      // Refused by both.
      {"eax", true, true},
      {"xmm7", true, true},
      {"end", true, true},
  };
  const TargetInfo& i386 = *FindTarget("i386-windows");
  const TargetInfo& x64 = *FindTarget("x86_64-windows");
  for (const Case& c : cases) {
    EXPECT_EQ(!AssemblerNameProblem(c.name, i386.Masm).empty(), c.refusedOnI386)
        << c.name << " on i386";
    EXPECT_EQ(!AssemblerNameProblem(c.name, x64.Masm).empty(), c.refusedOnX64)
        << c.name << " on x64";
  }
  // Targets without a MASM include have no words to avoid.
  EXPECT_EQ(AssemblerNameProblem("eax", FindTarget("x86_64-linux")->Masm), "");
  // The window's warning is the default target's.
  EXPECT_EQ(AssemblerNameWarning("rax"), "");
  EXPECT_NE(AssemblerNameWarning("rax", x64.Masm).find("is a reserved word"), std::string::npos);
}
