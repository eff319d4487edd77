// Platform primitives under the file services of file_io.h; each platform's
// file (file_posix.cpp, file_win32.cpp) defines them. Not for use elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "file_io.h"

namespace quillbyte {

enum class CreateResult { Created, NameTaken, Failed };
CreateResult CreateNewFile(const std::string& name, intptr_t& handle, std::string& reason);
// A second name for an existing file: a link where the file system has them,
// else a copy. NameTaken when newName exists.
CreateResult LinkOrCopy(const std::string& existing, const std::string& newName,
                        std::string& reason);
// Gives the open new file what the earlier file at name allowed (its read and
// write permissions, never set-user-ID and the like), if there is a regular
// file there; false with why when that fails.
bool TakeAccessOf(const std::string& name, intptr_t handle, std::string& reason);
bool SyncFile(intptr_t handle, std::string& reason);
bool CloseFile(intptr_t handle, std::string& reason);
// Moves from over to in one step, replacing a file there, and waits until
// the move is on the disk.
bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason);
bool RemoveFile(const std::string& name);
// Brings the folder's entries (new names) to the disk.
bool SyncFolder(const std::string& folder, std::string& reason);
// Whether the two files hold the same bytes (false when either cannot be read).
bool FilesHoldSameBytes(const std::string& first, const std::string& second);

// Serialises commits into one folder across processes; the caller locks each
// folder once (by identity). Unlock takes what Lock returned; -1 with why when
// the lock cannot be taken.
intptr_t LockFolder(const std::string& folder, const FileIdentity& identity, std::string& reason);
void UnlockFolder(intptr_t lock);

// Between the two, an interrupt waits: it is handled once AllowInterrupts is
// called, so that a set of files is never left half moved into place.
void DeferInterrupts();
void AllowInterrupts();

// The interrupt clean-up list: names (and open handles) of files that this
// run created and removes when it is interrupted. Register returns a slot for
// Unregister, or -1 when the list is full.
int RegisterTemporary(const std::string& name, intptr_t handle);
void UpdateTemporary(int slot, intptr_t handle);
void UnregisterTemporary(int slot);

// A random number for temporary names.
uint32_t RandomNumber();

// Whether the two file names (without folders) name one entry of a folder:
// the same bytes, or on Windows the same letters in any case.
bool FileNamesMatch(const std::string& first, const std::string& second);

// The largest file ReadSmallFile takes, and what it says of a larger one.
constexpr size_t kLargestSmallFile = size_t{16} << 20;
constexpr const char* kSmallFileTooLarge = "it is larger than 16 MiB";

// Messages both platforms give about a source.
std::string SourceTooLarge(const std::string& path);
std::string SourceBecameShorter(const std::string& path);

}  // namespace quillbyte
