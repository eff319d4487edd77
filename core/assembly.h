// One assembly run: source file in, object module and MASM include file out.
#pragma once

#include <string>

namespace quillbyte {

struct AssemblyRequest {
  std::string SourceFile;     // path of the file to embed
  std::string ModuleName;     // object module file name, as typed
  std::string LabelName;      // label, as typed
  std::string AlignmentText;  // one of kAlignmentTexts
};

struct AssemblyReport {
  bool Succeeded = false;
  std::string Failure;        // what failed and why, when not Succeeded
  // The four result lines; all empty when the run failed.
  std::string SizeLine;
  std::string AlignmentLine;
  std::string IncludeLine;
  std::string ModuleLine;
};

// Include file name for a module name: lower-cased, every ".obj" removed,
// ".inc" appended.
std::string IncludeFileNameFor(const std::string& moduleName);

// The seven CR LF lines of the include file.
std::string IncludeFileText(const std::string& labelName, uint32_t dataSize);

// Creates or replaces the include file. Returns false and sets error on failure.
bool WriteIncludeFile(const char* fileName, const char* labelName, uint32_t dataSize,
                      std::string& error);

// Reads the source and writes both files, relative to the current directory.
// Either both files are written or neither is changed.
AssemblyReport AssembleModule(const AssemblyRequest& request);

}  // namespace quillbyte
