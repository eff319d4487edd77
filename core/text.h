// Text as messages and generated files show it: quoted names, control
// characters, UTF-8 and hexadecimal digits. One rule for each, so that every
// message and every file escapes a name the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillbyte {

// A file name as messages show it.
inline std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// Control characters (below 0x20, and 0x7F) never stand in a name or a
// label: they would break the line a message or a text file gives them.
inline bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Whether text holds a control character: a byte IsControl finds, or one of
// the C1 controls U+0080 to U+009F (in UTF-8 0xC2 0x80 to 0xC2 0x9F), which
// some readers take for a line break (U+0085) or a terminal's command.
bool HoldsControlCharacter(const std::string& text);

// The length of the valid UTF-8 character at text[at] (1 to 4), or 0 for a
// byte that starts none (a stray, overlong or cut sequence, a surrogate).
size_t Utf8CharacterLength(const std::string& text, size_t at);
// The same, with the character's code point in code when there is one.
size_t DecodeUtf8(const std::string& text, size_t at, uint32_t& code);

// Whether text is well-formed UTF-8 throughout.
bool IsUtf8(const std::string& text);

// A user's text as a message may show it: every byte of a control character
// (C1 ones too) and every byte that is not part of valid UTF-8 as \xNN, so
// that a message is one line of valid UTF-8 whatever the name held.
std::string Shown(const std::string& text);
inline std::string QuotedShown(const std::string& text) { return Quoted(Shown(text)); }

// The two hexadecimal digits of a byte: "1B", or "1b" where lower case is the
// custom (digests).
enum class HexCase { Upper, Lower };
std::string HexDigits(unsigned char byte, HexCase letters = HexCase::Upper);

// The characters that end a folder part in a file name.
#ifdef _WIN32
constexpr const char* kFolderSeparators = "\\/:";
#else
constexpr const char* kFolderSeparators = "/";
#endif

// Where the file-name part of a path starts (after its last folder separator).
size_t FileNameStart(const std::string& path);

#ifdef _WIN32
// The system's texts are wide, ours UTF-8. Exact conversions; false when the
// text cannot be converted exactly (invalid UTF-8, a lone surrogate).
bool WideFromUtf8(const std::string& text, std::wstring& wide);
bool Utf8FromWide(const std::wstring& wide, std::string& text);
bool Utf8FromWide(const wchar_t* wide, size_t length, std::string& text);
#endif

}  // namespace quillbyte
