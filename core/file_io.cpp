// The platform-neutral part of the file services: pending files and blocks.
#include <utility>

#include "file_io.h"

namespace quillbyte {

void FileBlock::Swap(FileBlock& other) {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(identity_, other.identity_);
  std::swap(kind_, other.kind_);
  std::swap(handle_, other.handle_);
  std::swap(mapping_, other.mapping_);
}

bool PendingFile::Create(const std::string& finalName, std::string& error) {
  Discard();
  finalName_ = finalName;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = FreeNameBeside(finalName);
    std::string reason;
    switch (CreateNewFile(candidate, handle_, reason)) {
      case CreateResult::Created:
        temporaryName_ = candidate;
        return true;
      case CreateResult::NameTaken:
        continue;
      case CreateResult::Failed:
        error = "cannot create " + Quoted(finalName) + ": " + reason;
        return false;
    }
  }
  error = "cannot create " + Quoted(finalName) + ": no free temporary name in its folder";
  return false;
}

bool PendingFile::Close(std::string& error) {
  const intptr_t handle = handle_;
  handle_ = -1;
  std::string reason;
  if (!CloseFile(handle, reason)) {
    error = "cannot write " + Quoted(finalName_) + ": " + reason;
    return false;
  }
  return true;
}

bool PendingFile::Replace(std::string& error) {
  std::string reason;
  if (!RenameReplacing(temporaryName_, finalName_, reason)) {
    error = "cannot replace " + Quoted(finalName_) + ": " + reason;
    return false;
  }
  temporaryName_.clear();
  return true;
}

void PendingFile::Discard() {
  std::string ignored;
  if (handle_ != -1) CloseFile(handle_, ignored);
  handle_ = -1;
  if (!temporaryName_.empty()) RemoveFile(temporaryName_);
  temporaryName_.clear();
}

}  // namespace quillbyte
