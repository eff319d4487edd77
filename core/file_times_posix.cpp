// Modification times on POSIX systems.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "file_times.h"
#include "text.h"

namespace quillbyte {

bool ModifiedTimeOf(const std::string& path, int64_t& seconds, std::string& error) {
  struct stat info;
  // stat follows links, so a link reports its target's time; on failure errno holds the cause that
  // strerror words.
  if (stat(path.c_str(), &info) != 0) {
    error =
        "cannot read the modification time of " + QuotedShown(path) + ": " + std::strerror(errno);
    return false;
  }
  // Whole seconds only: any fraction of a second is dropped.
  seconds = static_cast<int64_t>(info.st_mtime);
  return true;
}

}  // namespace quillbyte
