// Routines over zero-terminated single-byte texts in caller-owned storage.
// They allocate nothing and never check the room they are given: callers size
// their destinations for the result.
#pragma once

#include <cstdint>

namespace quillbyte {

// Number of bytes before the terminator.
uint32_t TextLength(const char* text);

// Copies source and its terminator; the two must not overlap.
void CopyText(const char* source, char* destination);

// Appends count source texts (const char*), in order, at the destination's
// terminator and ends the whole with one terminator. Returns destination.
char* AppendTexts(int count, char* destination, ...);

// Writes source to destination with every occurrence of pattern (not empty)
// replaced. In place only when the replacement is no longer than the pattern.
void ReplaceAll(const char* source, char* destination, const char* pattern,
                const char* replacement);

// Copies what follows the last backslash of path and returns 0; returns -1
// and writes nothing when there is no backslash.
int32_t FileNameFromPath(const char* path, char* destination);

// Decimal text of an unsigned value (byte counts); destination needs 11 bytes.
void FormatUnsignedDecimal(uint32_t value, char* destination);

}  // namespace quillbyte
