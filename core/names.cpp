// Default label and module names proposed for a chosen source file.
#include "names.h"

#include <algorithm>
#include <iterator>

#include "text.h"

namespace quillbyte {

// Takes only the text after the last backslash. A path with no backslash leaves LabelName empty
// and ModuleName ".obj". For "C:\data\my file.bin" the label is "my_file_bin" and the module
// "my_file_bin.obj". Only '.' and ' ' are replaced; any other character stays for the name checks
// to judge.
DerivedNames DeriveNames(const char* path) {
  const std::string text = path;
  const std::string::size_type backslash = text.rfind('\\');
  DerivedNames names;
  if (backslash != std::string::npos) {
    names.LabelName = text.substr(backslash + 1);
    std::replace(names.LabelName.begin(), names.LabelName.end(), '.', '_');
    std::replace(names.LabelName.begin(), names.LabelName.end(), ' ', '_');
  }
  names.ModuleName = names.LabelName + ".obj";
  return names;
}

// Strips everything up to the last '/' or '\' and then puts one backslash in front, so DeriveNames
// always finds its separator. For example, "assets/logo.png" becomes "\logo.png", then label
// "logo_png". A path ending in a separator yields an empty label and ".obj".
DerivedNames DeriveNamesFromAnyPath(const char* path) {
  std::string name = path;
  const std::string::size_type separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  return DeriveNames(("\\" + name).c_str());
}

}  // namespace quillbyte

namespace quillbyte {
namespace {

// Words that MASM-syntax assemblers for both x86 machines keep for themselves
// and refuse as symbol names: registers (up to the AVX-512 ones 32-bit code
// has), operators, directives, data types, the predefined @ names and the
// instruction mnemonics (general purpose, x87, MMX, SSE, AVX and the later
// extensions).
// The words stay grouped as the comments say.
// clang-format off
const char* const kReservedWords[] = {
    // Registers.
    "al", "ah", "ax", "eax", "bl", "bh", "bx", "ebx", "cl", "ch", "cx", "ecx", "dl", "dh", "dx",
    "edx", "si", "esi", "di", "edi", "bp", "ebp", "sp", "esp", "cs", "ds", "es", "fs", "gs", "ss",
    "cr0", "cr2", "cr3", "cr4", "dr0", "dr1", "dr2", "dr3", "dr6", "dr7", "st", "mm0", "mm1",
    "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
    "xmm6", "xmm7", "ymm0", "ymm1", "ymm2", "ymm3", "ymm4", "ymm5", "ymm6", "ymm7", "zmm0",
    "zmm1", "zmm2", "zmm3", "zmm4", "zmm5", "zmm6", "zmm7", "k0", "k1", "k2", "k3", "k4", "k5",
    "k6", "k7",
    // Operators.
    "and", "or", "not", "xor", "shl", "shr", "mod", "eq", "ne", "lt", "le", "gt", "ge", "offset",
    "seg", "type", "size", "sizeof", "length", "lengthof", "width", "mask", "high", "low",
    "highword", "lowword", "high32", "low32", "imagerel", "sectionrel", "lroffset", "opattr",
    "ptr", "short", "near", "far", "near16", "near32", "far16", "far32", "this", "dup",
    "addr", "vararg", "flat", "basic", "c", "fortran", "pascal", "stdcall", "syscall",
    "fastcall",
    // Predefined names: anonymous labels and the assembler's equates.
    "@f", "@b", "@version", "@date", "@time", "@stack", "@data", "@code", "@curseg",
    "@environ", "@line", "@model", "@codesize", "@cpu", "@wordsize", "@interface",
    "@reservedstack",
    // Directives.
    "end", "endp", "ends", "proc", "proto", "invoke", "segment", "group", "assume", "equ",
    "textequ", "catstr", "instr", "substr", "sizestr", "label", "org", "even", "align", "public",
    "extern", "externdef", "extrn", "comm", "include", "includelib", "name", "title", "subtitle",
    "subttl", "page", "option", "struct", "struc", "union", "record", "typedef", "macro", "endm",
    "exitm", "goto", "local", "purge", "rept", "repeat", "irp", "irpc", "for", "forc", "while",
    "if", "ife", "ifb", "ifnb", "ifdef", "ifndef", "ifdif", "ifdifi", "ifidn", "ifidni", "if1",
    "if2", "else", "elseif", "elseife", "elseifb", "elseifnb", "elseifdef", "elseifndef",
    "elseifdif", "elseifdifi", "elseifidn", "elseifidni", "endif", "echo", "comment", "alias",
    "err", "errnz", "erre", "errb", "errnb", "errdef", "errndef", "errdif", "errdifi",
    "erridn", "erridni", "err1", "err2", "at", "common", "private", "stack", "memory",
    "readonly", "use16", "use32", "para", "export",
    // Data types.
    "db", "dw", "dd", "df", "dq", "dt", "byte", "sbyte", "word", "sword", "dword", "sdword", "fword",
    "qword", "sqword", "tbyte", "real4", "real8", "real10", "mmword", "xmmword", "ymmword",
    "zmmword", "oword",
    // Instructions.
    "aaa", "aad", "aam", "aas", "adc", "add", "arpl", "bound", "bsf", "bsr", "bswap", "bt",
    "btc", "btr", "bts", "call", "cbw", "cdq", "clc", "cld", "cli", "clts", "cmc", "cmova",
    "cmovae", "cmovb", "cmovbe", "cmovc", "cmove", "cmovg", "cmovge", "cmovl", "cmovle",
    "cmovna", "cmovnae", "cmovnb", "cmovnbe", "cmovnc", "cmovne", "cmovng", "cmovnge", "cmovnl",
    "cmovnle", "cmovno", "cmovnp", "cmovns", "cmovnz", "cmovo", "cmovp", "cmovpe", "cmovpo",
    "cmovs", "cmovz", "cmp", "cmps", "cmpsb", "cmpsw", "cmpsd", "cmpxchg", "cmpxchg8b", "cpuid",
    "cwd", "cwde", "daa", "das", "dec", "div", "enter", "hlt", "idiv", "imul", "in", "inc",
    "ins", "insb", "insw", "insd", "int", "into", "invd", "invlpg", "iret", "iretd", "ja", "jae",
    "jb", "jbe", "jc", "jcxz", "jecxz", "je", "jg", "jge", "jl", "jle", "jmp", "jna", "jnae",
    "jnb", "jnbe", "jnc", "jne", "jng", "jnge", "jnl", "jnle", "jno", "jnp", "jns", "jnz", "jo",
    "jp", "jpe", "jpo", "js", "jz", "lahf", "lar", "lds", "lea", "leave", "les", "lfs", "lgdt",
    "lgs", "lidt", "lldt", "lmsw", "lock", "lods", "lodsb", "lodsw", "lodsd", "loop", "loopd",
    "loope", "looped", "loopne", "loopned", "loopnz", "loopnzd", "loopz", "loopzd", "lsl",
    "lss", "ltr", "mov", "movs", "movsb", "movsw", "movsd", "movsx", "movzx", "mul", "neg",
    "nop", "out", "outs", "outsb", "outsw", "outsd", "pop", "popa", "popad", "popf", "popfd",
    "push", "pusha", "pushad", "pushd", "pushf", "pushfd", "pushw", "rcl", "rcr", "rdmsr",
    "rdpmc", "rdtsc", "rep", "repe", "repne", "repnz", "repz", "ret", "retf", "retn", "rol",
    "ror", "rsm", "sahf", "sal", "sar", "sbb", "scas", "scasb", "scasw", "scasd", "seta",
    "setae", "setb", "setbe", "setc", "sete", "setg", "setge", "setl", "setle", "setna",
    "setnae", "setnb", "setnbe", "setnc", "setne", "setng", "setnge", "setnl", "setnle",
    "setno", "setnp", "setns", "setnz", "seto", "setp", "setpe", "setpo", "sets", "setz",
    "sgdt", "shld", "shrd", "sidt", "sldt", "smsw", "stc", "std", "sti", "stos", "stosb",
    "stosw", "stosd", "str", "sub", "sysenter", "sysexit", "test", "ud2", "verr", "verw",
    "wait", "wbinvd", "wrmsr", "xadd", "xchg", "xlat", "xlatb",
    // x87.
    "f2xm1", "fabs", "fadd", "faddp", "fbld", "fbstp", "fchs", "fclex", "fcmovb", "fcmovbe",
    "fcmove", "fcmovnb", "fcmovnbe", "fcmovne", "fcmovnu", "fcmovu", "fcom", "fcomi", "fcomip",
    "fcomp", "fcompp", "fcos", "fdecstp", "fdiv", "fdivp", "fdivr", "fdivrp", "ffree", "fiadd",
    "ficom", "ficomp", "fidiv", "fidivr", "fild", "fimul", "fincstp", "finit", "fist", "fistp",
    "fisub", "fisubr", "fld", "fld1", "fldcw", "fldenv", "fldl2e", "fldl2t", "fldlg2",
    "fldln2", "fldpi", "fldz", "fmul", "fmulp", "fnclex", "fninit", "fnop", "fnsave", "fnstcw",
    "fnstenv", "fnstsw", "fpatan", "fprem", "fprem1", "fptan", "frndint", "frstor", "fsave",
    "fscale", "fsin", "fsincos", "fsqrt", "fst", "fstcw", "fstenv", "fstp", "fstsw", "fsub",
    "fsubp", "fsubr", "fsubrp", "ftst", "fucom", "fucomi", "fucomip", "fucomp", "fucompp",
    "fwait", "fxam", "fxch", "fxrstor", "fxsave", "fxtract", "fyl2x", "fyl2xp1",
    // MMX and SSE, the common ones.
    "emms", "movd", "movq", "packssdw", "packsswb", "packuswb", "paddb", "paddw", "paddd",
    "pand", "pandn", "por", "pxor", "psubb", "psubw", "psubd", "pmullw", "pmulhw", "psllw",
    "pslld", "psllq", "psrlw", "psrld", "psrlq", "psraw", "psrad", "pcmpeqb", "pcmpeqw",
    "pcmpeqd", "pcmpgtb", "pcmpgtw", "pcmpgtd", "addps", "addss", "andps", "andnps", "cmpps",
    "cmpss", "divps", "divss", "maxps", "maxss", "minps", "minss", "movaps", "movups", "movss",
    "mulps", "mulss", "orps", "rcpps", "rsqrtps", "shufps", "sqrtps", "subps", "subss",
    "xorps", "ldmxcsr", "stmxcsr", "prefetchnta", "prefetcht0", "prefetcht1", "prefetcht2",
    "sfence", "lfence", "mfence", "pause", "addpd", "addsd", "movapd", "movupd", "mulpd",
    "mulsd", "subpd", "subsd", "divpd", "divsd", "sqrtpd", "sqrtsd", "movdqa", "movdqu",
    // Later instructions without an AVX form: bit manipulation, strings,
    // state saving, random numbers, and those AVX and AVX2 added.
    "popcnt", "lzcnt", "tzcnt", "andn", "bextr", "blsi", "blsmsk", "blsr", "bzhi", "mulx", "pdep",
    "pext", "rorx", "sarx", "shlx", "shrx", "adcx", "adox", "crc32", "movbe", "rdrand", "rdseed",
    "rdtscp", "xsave", "xsaveopt", "xsavec", "xsaves", "xrstor", "xrstors", "xgetbv", "xsetbv",
    "clflush", "clflushopt", "clwb", "prefetchw", "monitor", "mwait", "fisttp", "sha1rnds4",
    "sha1nexte", "sha1msg1", "sha1msg2", "sha256rnds2", "sha256msg1", "sha256msg2", "maskmovq",
    "movntq", "pshufw", "movdq2q", "movq2dq", "cvtpi2ps", "cvtps2pi", "cvttps2pi", "cvtpd2pi",
    "cvtpi2pd", "cvttpd2pi", "vzeroupper", "vzeroall", "vbroadcastss", "vbroadcastsd",
    "vbroadcastf128", "vbroadcasti128", "vextractf128", "vextracti128", "vinsertf128",
    "vinserti128", "vmaskmovps", "vmaskmovpd", "vpmaskmovd", "vpmaskmovq", "vperm2f128",
    "vperm2i128", "vpermilps", "vpermilpd", "vpermd", "vpermq", "vpermps", "vpermpd", "vtestps",
    "vtestpd", "vcvtph2ps", "vcvtps2ph", "vpblendd", "vpbroadcastb", "vpbroadcastw", "vpbroadcastd",
    "vpbroadcastq", "vpsllvd", "vpsllvq", "vpsravd", "vpsrlvd", "vpsrlvq", "vgatherdps",
    "vgatherdpd", "vgatherqps", "vgatherqpd", "vpgatherdd", "vpgatherdq", "vpgatherqd",
    "vpgatherqq",
};
// clang-format on

// SSE to SSE4.2, AES and carry-less multiplication: refused as they stand and
// with the 'v' of their AVX form in front.
const char* const kSseWords[] = {
    "addps",     "addss",      "andnps",     "andps",
    "cmpps",     "cmpss",      "comiss",     "cvtsi2ss",
    "cvtss2si",  "cvttss2si",  "divps",      "divss",
    "ldmxcsr",   "maxps",      "maxss",      "minps",
    "minss",     "movaps",     "movhlps",    "movhps",
    "movlhps",   "movlps",     "movmskps",   "movntps",
    "movss",     "movups",     "mulps",      "mulss",
    "orps",      "rcpps",      "rcpss",      "rsqrtps",
    "rsqrtss",   "shufps",     "sqrtps",     "sqrtss",
    "stmxcsr",   "subps",      "subss",      "ucomiss",
    "unpckhps",  "unpcklps",   "xorps",      "addpd",
    "addsd",     "andnpd",     "andpd",      "cmppd",
    "cmpsd",     "comisd",     "cvtdq2pd",   "cvtdq2ps",
    "cvtpd2dq",  "cvtpd2ps",   "cvtps2dq",   "cvtps2pd",
    "cvtsd2si",  "cvtsd2ss",   "cvtsi2sd",   "cvtss2sd",
    "cvttpd2dq", "cvttps2dq",  "cvttsd2si",  "divpd",
    "divsd",     "maskmovdqu", "maxpd",      "maxsd",
    "minpd",     "minsd",      "movapd",     "movd",
    "movdqa",    "movdqu",     "movhpd",     "movlpd",
    "movmskpd",  "movntdq",    "movntpd",    "movq",
    "movsd",     "movupd",     "mulpd",      "mulsd",
    "orpd",      "packssdw",   "packsswb",   "packuswb",
    "paddb",     "paddd",      "paddq",      "paddsb",
    "paddsw",    "paddusb",    "paddusw",    "paddw",
    "pand",      "pandn",      "pavgb",      "pavgw",
    "pcmpeqb",   "pcmpeqd",    "pcmpeqw",    "pcmpgtb",
    "pcmpgtd",   "pcmpgtw",    "pextrw",     "pinsrw",
    "pmaddwd",   "pmaxsw",     "pmaxub",     "pminsw",
    "pminub",    "pmovmskb",   "pmulhuw",    "pmulhw",
    "pmullw",    "pmuludq",    "por",        "psadbw",
    "pshufd",    "pshufhw",    "pshuflw",    "pslld",
    "pslldq",    "psllq",      "psllw",      "psrad",
    "psraw",     "psrld",      "psrldq",     "psrlq",
    "psrlw",     "psubb",      "psubd",      "psubq",
    "psubsb",    "psubsw",     "psubusb",    "psubusw",
    "psubw",     "punpckhbw",  "punpckhdq",  "punpckhqdq",
    "punpckhwd", "punpcklbw",  "punpckldq",  "punpcklqdq",
    "punpcklwd", "pxor",       "shufpd",     "sqrtpd",
    "sqrtsd",    "subpd",      "subsd",      "ucomisd",
    "unpckhpd",  "unpcklpd",   "xorpd",      "addsubpd",
    "addsubps",  "haddpd",     "haddps",     "hsubpd",
    "hsubps",    "lddqu",      "movddup",    "movshdup",
    "movsldup",  "pabsb",      "pabsd",      "pabsw",
    "palignr",   "phaddd",     "phaddsw",    "phaddw",
    "phsubd",    "phsubsw",    "phsubw",     "pmaddubsw",
    "pmulhrsw",  "pshufb",     "psignb",     "psignd",
    "psignw",    "blendpd",    "blendps",    "blendvpd",
    "blendvps",  "dppd",       "dpps",       "extractps",
    "insertps",  "movntdqa",   "mpsadbw",    "packusdw",
    "pblendvb",  "pblendw",    "pcmpeqq",    "pextrb",
    "pextrd",    "pextrq",     "phminposuw", "pinsrb",
    "pinsrd",    "pinsrq",     "pmaxsb",     "pmaxsd",
    "pmaxud",    "pmaxuw",     "pminsb",     "pminsd",
    "pminud",    "pminuw",     "pmovsxbd",   "pmovsxbq",
    "pmovsxbw",  "pmovsxdq",   "pmovsxwd",   "pmovsxwq",
    "pmovzxbd",  "pmovzxbq",   "pmovzxbw",   "pmovzxdq",
    "pmovzxwd",  "pmovzxwq",   "pmuldq",     "pmulld",
    "ptest",     "roundpd",    "roundps",    "roundsd",
    "roundss",   "pcmpestri",  "pcmpestrm",  "pcmpgtq",
    "pcmpistri", "pcmpistrm",  "aesdec",     "aesdeclast",
    "aesenc",    "aesenclast", "aesimc",     "aeskeygenassist",
    "pclmulqdq",
};

// The fused multiply-adds: vf, the operation, the operand order, the type
// ("vfmadd231ps", "vfnmsub213sd", "vfmaddsub132pd").
bool IsFmaWord(const std::string& word) {
  // The length check comes first, so the substrings below never start before index 2 or run past
  // the end. For "vfnmsub213sd" (12 characters): order is at 7 ("213"), type is "sd", and
  // operation is the 5 characters from 2 ("nmsub"), so the word is refused.
  if (word.compare(0, 2, "vf") != 0 || word.size() < 10) return false;
  const std::string order = word.substr(word.size() - 5, 3);
  const std::string type = word.substr(word.size() - 2);
  const std::string operation = word.substr(2, word.size() - 7);
  if (order != "132" && order != "213" && order != "231") return false;
  // The alternating forms exist only for packed types, so "vfmaddsub231ss" is not matched.
  if (operation == "maddsub" || operation == "msubadd") return type == "ps" || type == "pd";
  return (operation == "madd" || operation == "msub" || operation == "nmadd" ||
          operation == "nmsub") &&
         (type == "ps" || type == "pd" || type == "ss" || type == "sd");
}

// The 32-bit assembler's own: the 386's test registers.
const char* const kI386Words[] = {"tr3", "tr4", "tr5", "tr6", "tr7"};

// The x64 assembler's own: its registers and the FRAME of its procedures.
const char* const kX64Words[] = {
    "rax",   "rbx",   "rcx",   "rdx",   "rsi",   "rdi",   "rbp",   "rsp",   "r8",    "r9",
    "r10",   "r11",   "r12",   "r13",   "r14",   "r15",   "r8d",   "r9d",   "r10d",  "r11d",
    "r12d",  "r13d",  "r14d",  "r15d",  "r8w",   "r9w",   "r10w",  "r11w",  "r12w",  "r13w",
    "r14w",  "r15w",  "r8b",   "r9b",   "r10b",  "r11b",  "r12b",  "r13b",  "r14b",  "r15b",
    "sil",   "dil",   "bpl",   "spl",   "cr8",   "xmm8",  "xmm9",  "xmm10", "xmm11", "xmm12",
    "xmm13", "xmm14", "xmm15", "ymm8",  "ymm9",  "ymm10", "ymm11", "ymm12", "ymm13", "ymm14",
    "ymm15", "zmm8",  "zmm9",  "zmm10", "zmm11", "zmm12", "zmm13", "zmm14", "zmm15", "frame",
};

// The longest name the assemblers read whole.
constexpr std::string::size_type kLongestName = 247;

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Only ASCII bytes pass, so any byte of a multi-byte UTF-8 character fails the scan in
// AssemblerNameFault and CNameFault.
bool IsNameCharacter(unsigned char c) {
  return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '$' || c == '@' || c == '?';
}

// The character at index as a message may show it: a whole UTF-8 sequence as
// it stands, a control character or a stray byte by its code.
std::string ShownCharacter(const std::string& text, std::string::size_type index) {
  // Control characters are tested first so they appear by code rather than raw. A length of 0 from
  // Utf8CharacterLength is reported as a stray byte. Otherwise the whole sequence is quoted, so a
  // two-byte "é" is shown as one character, not as half of one.
  const unsigned char lead = static_cast<unsigned char>(text[index]);
  if (IsControl(lead)) return "the control character 0x" + HexDigits(lead);
  const size_t length = Utf8CharacterLength(text, index);
  if (length == 0) return "the byte 0x" + HexDigits(lead);
  return Quoted(text.substr(index, length));
}

}  // namespace

// Builds the phrase that follows a name in a message, such as "is empty". Kind None, and any value
// the switch does not return for, gives an empty string, which callers read as no problem.
std::string NameProblemText(const NameFault& fault) {
  switch (fault.What) {
    case NameFault::Kind::None:
      break;
    case NameFault::Kind::Empty:
      return "is empty";
    case NameFault::Kind::Holds:
      // Character comes from ShownCharacter and Allowed names the permitted set, for example
      // "holds the byte 0x.., and only letters A to Z, ...".
      return "holds " + fault.Character + ", and " + fault.Allowed;
    case NameFault::Kind::StartsWithDigit:
      return "starts with a digit";
    case NameFault::Kind::TooLong:
      return "is longer than " + std::to_string(fault.Longest) + " characters";
    case NameFault::Kind::ReservedWord:
      return "is a reserved word";
    case NameFault::Kind::Keyword:
      return "is a C or C++ keyword";
  }
  return std::string();
}

// The checks run in a fixed order and the first failure decides the message: empty, characters,
// leading digit, length, then reserved words. Later checks rely on earlier ones: the word lists
// compare an all-ASCII, non-empty name.
NameFault AssemblerNameFault(const std::string& name, MasmWords words) {
  using Kind = NameFault::Kind;
  // With no assembler to satisfy, every name passes, even an empty one, and the result is the same
  // default fault as when all checks pass.
  if (words == MasmWords::None) return {};
  if (name.empty()) return {Kind::Empty};
  for (std::string::size_type i = 0; i < name.size(); ++i) {
    if (!IsNameCharacter(static_cast<unsigned char>(name[i]))) {
      return {Kind::Holds, ShownCharacter(name, i),
              "only letters A to Z, digits, '_', '$', '@' and '?' are allowed"};
    }
  }
  if (IsDigit(static_cast<unsigned char>(name[0]))) return {Kind::StartsWithDigit};
  if (name.size() > kLongestName) {
    // Longest carries the limit into NameProblemText, giving "is longer than 247 characters".
    return {Kind::TooLong, "", "", kLongestName};
  }
  // '?' alone stands for an unset value.
  if (name == "?") return {Kind::ReservedWord};
  // Lowering only A to Z is enough, because the character scan has already refused every non-ASCII
  // byte. This makes "EAX" and "Eax" match the list entry "eax".
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* word : kReservedWords) {
    if (lower == word) return {Kind::ReservedWord};
  }
  for (const char* word : kSseWords) {
    // Each SSE word is also refused with a leading 'v', so "vaddps" matches through "addps".
    // lower[0] is safe because the name is non-empty here.
    if (lower == word || (lower[0] == 'v' && lower.compare(1, std::string::npos, word) == 0)) {
      return {Kind::ReservedWord};
    }
  }
  if (IsFmaWord(lower)) return {Kind::ReservedWord};
  // Only X86_64 adds the 64-bit registers and "frame". Every other value that reached here gets
  // the 386 test registers instead.
  if (words == MasmWords::X86_64) {
    for (const char* word : kX64Words) {
      if (lower == word) return {Kind::ReservedWord};
    }
  } else {
    for (const char* word : kI386Words) {
      if (lower == word) return {Kind::ReservedWord};
    }
  }
  return {};
}

// Empty when the name suits the chosen assemblers.
std::string AssemblerNameProblem(const std::string& name, MasmWords words) {
  return NameProblemText(AssemblerNameFault(name, words));
}

// Returns a warning rather than a refusal: the label is kept, and only the include file for
// MASM-syntax assemblers is affected. It is empty when there is no problem, so callers can test
// the result with empty().
std::string AssemblerNameWarning(const std::string& label, MasmWords words) {
  const std::string problem = AssemblerNameProblem(label, words);
  if (problem.empty()) return problem;
  // A run refuses a label with a control character before it gets here.
  return "the label " + Quoted(label) + " " + problem +
         ": MASM-syntax assemblers will not take the include file";
}

namespace {

// The keywords of C (up to C23) and C++ (up to C++20), one list kept in
// c_keywords.txt for the program and the CMake package alike.
const char* const kCKeywords[] = {
#include "c_keywords.inc"
};

// Narrower than IsNameCharacter: '$', '@' and '?' are not allowed in C names.
bool IsCNameCharacter(unsigned char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '_'; }

// Exact, case-sensitive match against the generated list, so "Int" is not a keyword while "int"
// is.
bool IsCKeyword(const std::string& name) {
  return std::any_of(std::begin(kCKeywords), std::end(kCKeywords),
                     [&](const char* word) { return name == word; });
}

}  // namespace

// Same order as the assembler check (empty, characters, leading digit), then keywords. There is no
// length limit and no case folding.
NameFault CNameFault(const std::string& name) {
  using Kind = NameFault::Kind;
  if (name.empty()) return {Kind::Empty};
  for (std::string::size_type i = 0; i < name.size(); ++i) {
    if (!IsCNameCharacter(static_cast<unsigned char>(name[i]))) {
      return {Kind::Holds, ShownCharacter(name, i),
              "a C name holds only letters A to Z, digits and '_'"};
    }
  }
  if (IsDigit(static_cast<unsigned char>(name[0]))) return {Kind::StartsWithDigit};
  if (IsCKeyword(name)) return {Kind::Keyword};
  return {};
}

std::string CNameProblem(const std::string& name) { return NameProblemText(CNameFault(name)); }

namespace {

// One list, reserved_names.txt, for the program and the CMake package.
const char* const kReservedNames[] = {
#include "reserved_names.inc"
};

}  // namespace

// Layers three rules, first failure winning: the C name rules, then "main", then the shared
// reserved-names list, matched exactly. An empty return means the name can serve as the bundle's
// header and namespace name.
std::string BundleNameProblem(const std::string& name) {
  const std::string problem = CNameProblem(name);
  if (!problem.empty()) return problem;
  // The header's C++ namespace of that name would clash with the program's main().
  if (name == "main") return "is the name of the program's entry point";
  const bool reserved = std::any_of(std::begin(kReservedNames), std::end(kReservedNames),
                                    [&](const char* word) { return name == word; });
  if (reserved) {
    // The message names both the header file and the namespace, since a reserved name would clash
    // as either.
    const std::string clash = "the header '" + name + ".h' or the C++ namespace '" + name + "'";
    return "is taken by the C or C++ standard library or by the bundle header itself: " + clash +
           " would clash with it";
  }
  return std::string();
}

// Turns any text into a name CNameFault accepts for characters, leading digit and keywords. Each
// disallowed byte becomes '_', so a two-byte UTF-8 character becomes "__". For example, "3d-logo"
// becomes "3d_logo", then "_3d_logo"; "int" becomes "int_".
std::string CNameFor(const std::string& text) {
  std::string name = text;
  for (char& c : name) {
    if (!IsCNameCharacter(static_cast<unsigned char>(c))) c = '_';
  }
  // An empty text becomes "_", and a leading digit gets '_' in front, so the first character is
  // always a letter or '_'.
  if (name.empty() || IsDigit(static_cast<unsigned char>(name[0]))) name.insert(0, "_");
  // Appending '_' turns a keyword or "main" into a plain identifier, for example "main_".
  if (IsCKeyword(name) || name == "main") name += '_';
  return name;
}

// Returns warnings, not refusals, for names that are valid C but risky. It is empty for an
// ordinary name.
std::string CNameWarning(const std::string& name) {
  if (name == "main") {
    return "the label 'main' is the name of a C program's entry point: a program that links "
           "the module will not link or will not start";
  }
  // The size test keeps name[1] in range. "_Data" and "__x" warn; "_data" and "_" do not.
  if (name.size() >= 2 && name[0] == '_' &&
      (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'))) {
    return "the label '" + name +
           "' begins with '_' and a capital or a second '_': such names are reserved for the "
           "compiler and its library and may clash with them";
  }
  return std::string();
}

}  // namespace quillbyte
