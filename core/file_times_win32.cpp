// Modification times on Windows.
#include <windows.h>

#include "file_io.h"
#include "file_times.h"
#include "text.h"

namespace quillbyte {

bool ModifiedTimeOf(const std::string& path, int64_t& seconds, std::string& error) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // SystemNameOf gives the full wide name behind the "\\?\" prefix, so long paths and names such
  // as "nul.txt" are read as ordinary files.
  if (!GetFileAttributesExW(SystemNameOf(path).c_str(), GetFileExInfoStandard, &data)) {
    error = "cannot read the modification time of " + QuotedShown(path) + ": " +
            SystemReason(GetLastError());
    return false;
  }
  // 100-nanosecond steps since 1601-01-01, the seconds from then to 1970.
  const int64_t steps =
      static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime);
  const int64_t kStepsPerSecond = 10000000;
  // Integer division drops the leftover sub-second steps; for example 116444736000000000 steps
  // give 11644473600, which the next step turns into 0, the start of 1970.
  const int64_t since1601 = steps / kStepsPerSecond;
  seconds = since1601 - INT64_C(11644473600);
  return true;
}

}  // namespace quillbyte
