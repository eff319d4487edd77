// The texts beside an object module: the MASM include, the C/C++ header and
// the NASM include. Each names the data as the module's symbol table does and
// states its byte count.
#include "source_texts.h"

#include <string>

#include "text.h"

namespace quillbyte {

namespace {

const char* const kIncludeRule = "; -----------------------------------------------------";

const TargetInfo& TargetOf(const ObjectOptions& options) {
  return options.Target != nullptr ? *options.Target : DefaultTarget();
}

// Windows programs keep CR LF lines; the other targets' tools expect LF.
const char* LineEnd(const ObjectOptions& options) {
  return TargetOf(options).Format == ObjectFormat::Coff ? "\r\n" : "\n";
}

// An include guard from the label that no other label gives: letters and
// digits as they stand (case kept), every other byte, '_' too, as '_' and two
// hex digits.
std::string GuardFor(const std::string& labelName) {
  std::string guard = "QUILLBYTE_";
  for (unsigned char c : labelName) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      guard += static_cast<char>(c);
    } else {
      guard += '_' + HexDigits(c);
    }
  }
  return guard + "_H";
}

}  // namespace

std::string MasmIncludeText(const ObjectOptions& options, uint32_t dataSize) {
  const std::string& labelName = options.LabelName;
  const char* const lines[] = {
      kIncludeRule,
      "; Include the contents of this file in your source file",
      "; to access the data as an OFFSET and use the equate as",
      "; the byte count for the file data in the object module",
      kIncludeRule,
  };
  std::string text;
  for (const char* line : lines) text.append(line).append("\r\n");
  text += "EXTERNDEF " + labelName + ":DWORD\r\n";
  if (options.EndSymbol) text += "EXTERNDEF " + labelName + "_end:DWORD\r\n";
  text += "ln_" + labelName + " equ <" + std::to_string(dataSize) + ">\r\n";
  return text;
}

std::string CHeaderText(const ObjectOptions& options, uint32_t dataSize) {
  const std::string nl = LineEnd(options);
  const std::string& label = options.LabelName;
  const std::string guard = GuardFor(label);
  std::string text;
  text += "/* " + label + ": " + std::to_string(dataSize) + " bytes of embedded data (" +
          TargetOf(options).Name + " object module). */" + nl;
  text += "#ifndef " + guard + nl + "#define " + guard + nl + nl;
  // Hidden symbols declared so let position-independent code reach the data
  // directly instead of through the GOT, as it may for its own definitions.
  std::string hidden;
  if (options.Hidden) {
    text += "/* The data is not exported from the library or program it is linked into. */" + nl;
    text += "#ifndef QUILLBYTE_HIDDEN" + nl;
    text +=
        "#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32) && "
        "!defined(__CYGWIN__)" +
        nl;
    text += "#define QUILLBYTE_HIDDEN __attribute__((visibility(\"hidden\")))" + nl;
    text += "#else" + nl + "#define QUILLBYTE_HIDDEN" + nl + "#endif" + nl + "#endif" + nl + nl;
    hidden = " QUILLBYTE_HIDDEN";
  }
  text += "#ifdef __cplusplus" + nl + "extern \"C\" {" + nl + "#endif" + nl + nl;
  text += "extern const unsigned char " + label + "[]" + hidden + ";" + nl;
  if (options.EndSymbol) {
    text += "/* One past the last byte. */" + nl;
    text += "extern const unsigned char " + label + "_end[]" + hidden + ";" + nl;
  }
  text += "/* The byte count" +
          std::string(options.ZeroTerminate ? ", not counting the zero byte after the data" : "") +
          ". */" + nl;
  text += "#define " + label + "_size " + std::to_string(dataSize) + "u" + nl + nl;
  text += "#ifdef __cplusplus" + nl + "}" + nl + "#endif" + nl + nl;
  text += "#endif /* " + guard + " */" + nl;
  return text;
}

std::string NasmIncludeText(const ObjectOptions& options, uint32_t dataSize) {
  const std::string nl = LineEnd(options);
  const std::string symbol = SymbolNameFor(TargetOf(options), options.LabelName);
  std::string text;
  text += "; " + options.LabelName + ": " + std::to_string(dataSize) + " bytes of embedded data (" +
          TargetOf(options).Name + " object module)" + nl;
  // Sources name the data by its label; where the target decorates it, the
  // label stands for the decorated symbol.
  const std::string& label = options.LabelName;
  for (const std::string& suffix : {std::string(), std::string("_end")}) {
    if (!suffix.empty() && !options.EndSymbol) continue;
    if (symbol != label) text += "%define " + label + suffix + " " + symbol + suffix + nl;
    text += "extern " + label + suffix + nl;
  }
  text += label + "_size equ " + std::to_string(dataSize) + nl;
  return text;
}

}  // namespace quillbyte
