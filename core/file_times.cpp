// What the modification times of every platform share.
#include "file_times.h"

#include "text.h"

namespace quillbyte {

bool ParseSourceDateEpoch(const char* value, std::optional<int64_t>& limit, std::string& error) {
  limit.reset();
  if (value == nullptr || *value == '\0') return true;
  const std::string text = value;
  uint64_t seconds = 0;
  for (char c : text) {
    // Below 2^63, so that it stands as a signed time.
    if (c < '0' || c > '9' || seconds > (uint64_t{INT64_MAX} - 9) / 10) {
      error = "SOURCE_DATE_EPOCH=" + QuotedShown(text) +
              " is not a whole number of seconds since 1970-01-01 UTC";
      return false;
    }
    seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
  }
  limit = static_cast<int64_t>(seconds);
  return true;
}

}  // namespace quillbyte
