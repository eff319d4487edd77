// Routines over zero-terminated single-byte texts in caller-owned storage.
#include "text.h"

#include <cstdarg>

namespace quillbyte {

uint32_t TextLength(const char* text) {
  uint32_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

void CopyText(const char* source, char* destination) {
  while ((*destination++ = *source++) != 0) {
  }
}

char* AppendTexts(int count, char* destination, ...) {
  char* end = destination + TextLength(destination);
  va_list sources;
  va_start(sources, destination);
  for (int i = 0; i < count; ++i) {
    const char* source = va_arg(sources, const char*);
    while (*source != 0) *end++ = *source++;
  }
  va_end(sources);
  *end = 0;
  return destination;
}

namespace {

bool MatchesAt(const char* text, const char* pattern) {
  for (; *pattern != 0; ++text, ++pattern) {
    if (*text != *pattern) return false;
  }
  return true;
}

}  // namespace

void ReplaceAll(const char* source, char* destination, const char* pattern,
                const char* replacement) {
  const uint32_t length = TextLength(source);
  const uint32_t patternLength = TextLength(pattern);
  uint32_t position = 0;
  while (position + patternLength <= length) {
    if (MatchesAt(source + position, pattern)) {
      for (const char* r = replacement; *r != 0; ++r) *destination++ = *r;
      position += patternLength;
    } else {
      *destination++ = source[position++];
    }
  }
  while ((*destination++ = source[position++]) != 0) {
  }
}

int32_t FileNameFromPath(const char* path, char* destination) {
  const char* lastSeparator = nullptr;
  for (const char* c = path; *c != 0; ++c) {
    if (*c == '\\') lastSeparator = c;
  }
  if (lastSeparator == nullptr) return -1;
  CopyText(lastSeparator + 1, destination);
  return 0;
}

void FormatUnsignedDecimal(uint32_t value, char* destination) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *destination++ = digits[--count];
  *destination = 0;
}

}  // namespace quillbyte
