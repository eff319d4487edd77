// Modification times for a bundle's files, which it records only when asked
// (a build that records them is reproducible only with SOURCE_DATE_EPOCH).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillbyte {

// The last modification of the file at path (links followed), in whole
// seconds since 1970-01-01 UTC; false with why when the system gives none.
bool ModifiedTimeOf(const std::string& path, int64_t& seconds, std::string& error);

// SOURCE_DATE_EPOCH's value: unset (or empty) gives no limit; otherwise it
// must be a whole number of seconds since 1970, else false with why.
bool ParseSourceDateEpoch(const char* value, std::optional<int64_t>& limit, std::string& error);

// A time as recorded: never later than the limit, where there is one.
inline int64_t ClampedTime(int64_t seconds, const std::optional<int64_t>& limit) {
  return limit && *limit < seconds ? *limit : seconds;
}

}  // namespace quillbyte
