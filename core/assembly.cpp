// One assembly run: reads the source, writes the object module and the MASM
// include file beside each other, and composes the four result lines.
#include "assembly.h"

#include <vector>

#include "file_io.h"
#include "object_module.h"
#include "text.h"

namespace quillbyte {

namespace {

const char* const kIncludeRule = "; -----------------------------------------------------";

std::string Decimal(uint32_t value) {
  char digits[12];
  FormatUnsignedDecimal(value, digits);
  return digits;
}

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20) return true;
  }
  return false;
}

bool IsAlignmentText(const std::string& text) { return AlignmentFlag(text.c_str()) != 0; }

// Moves both finished files over their names, or neither: a module that was
// replaced is put back when the include file cannot follow it.
bool ReplaceBoth(PendingFile& module, const std::string& moduleName, PendingFile& include,
                 std::string& error) {
  std::string backup, reason;
  if (FileExists(moduleName)) {
    backup = FreeNameBeside(moduleName);
    if (!RenameReplacing(moduleName, backup, reason)) {
      error = "cannot replace " + Quoted(moduleName) + ": " + reason;
      return false;
    }
  }
  // Puts the earlier module back; should even that fail, says where it is kept.
  const auto putBack = [&] {
    if (backup.empty()) return;
    if (!RenameReplacing(backup, moduleName, reason)) {
      error += "; the earlier " + Quoted(moduleName) + " is kept as " + Quoted(backup);
    }
  };
  if (!module.Replace(error)) {
    putBack();
    return false;
  }
  if (!include.Replace(error)) {
    if (backup.empty()) RemoveFile(moduleName);
    putBack();
    return false;
  }
  if (!backup.empty()) RemoveFile(backup);
  return true;
}

AssemblyReport Failed(const std::string& why) {
  AssemblyReport report;
  report.Failure = why;
  return report;
}

}  // namespace

std::string IncludeFileNameFor(const std::string& moduleName) {
  std::vector<char> area(moduleName.size() + 5, 0);
  CopyText(moduleName.c_str(), area.data());
  LowerCaseAscii(area.data());
  RemoveAll(area.data(), area.data(), ".obj");
  AppendTexts(1, area.data(), ".inc");
  return area.data();
}

std::string IncludeFileText(const std::string& labelName, uint32_t dataSize) {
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
  text += "ln_" + labelName + " equ <" + Decimal(dataSize) + ">\r\n";
  return text;
}

bool WriteIncludeFile(const char* fileName, const char* labelName, uint32_t dataSize,
                      std::string& error) {
  const std::string text = IncludeFileText(labelName, dataSize);
  PendingFile file;
  return file.Create(fileName, error) && file.Write(text.data(), text.size(), error) &&
         file.Close(error) && file.Replace(error);
}

AssemblyReport AssembleModule(const AssemblyRequest& request) {
  const std::string& moduleName = request.ModuleName;
  if (moduleName.empty()) return Failed("no module name given: the object module needs a file name");
  if (HasControlCharacter(request.LabelName)) {
    return Failed("the label " + Quoted(request.LabelName) +
                  " holds a control character such as a line break; a label is one line of text");
  }
  if (!IsAlignmentText(request.AlignmentText)) {
    return Failed("alignment " + Quoted(request.AlignmentText) +
                  " is not one of 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192");
  }
  const std::string symbolName = "_" + request.LabelName;
  const uint32_t alignmentFlag = AlignmentFlag(request.AlignmentText.c_str());
  const uint32_t alignmentValue = ParseDecimal(request.AlignmentText.c_str());
  const std::string includeName = IncludeFileNameFor(moduleName);

  std::string error;
  FileBlock source;
  uint32_t dataSize = 0;
  if (!ReadWholeFile(request.SourceFile.c_str(), source, dataSize, error)) return Failed(error);
  if (dataSize > MaxModuleDataSize(static_cast<uint32_t>(symbolName.size()))) {
    return Failed("source " + Quoted(request.SourceFile) +
                  " is too large: an object module holds less than 4 GiB");
  }

  for (const std::string* target : {&moduleName, &includeName}) {
    FileIdentity identity;
    if (IdentityOf(target->c_str(), identity) && identity == source.Identity()) {
      return Failed("the file name " + Quoted(*target) + " names the source file " +
                    Quoted(request.SourceFile) + " itself; it would be overwritten");
    }
  }
  FileIdentity moduleIdentity, includeIdentity;
  if (IdentityOf(moduleName.c_str(), moduleIdentity) &&
      IdentityOf(includeName.c_str(), includeIdentity) && moduleIdentity == includeIdentity) {
    return Failed("the module " + Quoted(moduleName) + " and the include file " +
                  Quoted(includeName) + " name the same file");
  }

  PendingFile module;
  if (!module.Create(moduleName, error) ||
      !EmitObjectModule(module, source, symbolName.c_str(), alignmentFlag, error) ||
      !module.Close(error)) {
    return Failed(error);
  }
  source.Release();

  const std::string includeText = IncludeFileText(request.LabelName, dataSize);
  PendingFile include;
  if (!include.Create(includeName, error) ||
      !include.Write(includeText.data(), includeText.size(), error) || !include.Close(error)) {
    return Failed(error);
  }
  if (!ReplaceBoth(module, moduleName, include, error)) return Failed(error);

  AssemblyReport report;
  report.Succeeded = true;
  report.ModuleLine = "Module file '" + moduleName + "' written to disk";
  report.IncludeLine = "Include file '" + includeName + "' written to disk";
  report.SizeLine = "Raw data size : " + Decimal(dataSize) + " bytes";
  report.AlignmentLine = "Module written with " + Decimal(alignmentValue) + " byte alignment";
  return report;
}

}  // namespace quillbyte
