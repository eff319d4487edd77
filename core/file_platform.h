// Platform primitives under the file services of file_io.h; each platform's
// file (file_posix.cpp, file_win32.cpp) defines them. Not for use elsewhere.
#pragma once

#include <cstdint>
#include <string>

namespace quillbyte {

enum class CreateResult { Created, NameTaken, Failed };
CreateResult CreateNewFile(const std::string& name, intptr_t& handle, std::string& reason);
// A second name for an existing file: a link where the file system has them,
// else a copy. NameTaken when newName exists.
CreateResult LinkOrCopy(const std::string& existing, const std::string& newName,
                        std::string& reason);
// Gives the open new file the permissions of the file at name, if there is one.
void TakeAccessOf(const std::string& name, intptr_t handle);
bool SyncFile(intptr_t handle, std::string& reason);
bool CloseFile(intptr_t handle, std::string& reason);
// Moves from over to in one step, replacing a file there, and waits until
// the move is on the disk.
bool RenameReplacing(const std::string& from, const std::string& to, std::string& reason);
bool RemoveFile(const std::string& name);
// Brings the folder's entries (new names) to the disk.
void SyncFolder(const std::string& folder);

// Serialises commits into one folder across processes; Unlock takes what
// Lock returned.
intptr_t LockFolder(const std::string& folder);
void UnlockFolder(intptr_t lock);

// The interrupt clean-up list: names (and open handles) of files that this
// run created and removes when it is interrupted. Register returns a slot for
// Unregister, or -1 when the list is full.
int RegisterTemporary(const std::string& name, intptr_t handle);
void UpdateTemporary(int slot, intptr_t handle);
void UnregisterTemporary(int slot);

// A random number for temporary names.
uint32_t RandomNumber();

}  // namespace quillbyte
