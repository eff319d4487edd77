// The choices the window keeps for the user from one start to the next, under
// HKEY_CURRENT_USER\Software\Quillbyte. A value that is missing, of another type or out of shape
// reads as absent, and the window starts as it would without it.
#pragma once

#include <windows.h>

#include <string>

namespace settings {

// The key, under HKEY_CURRENT_USER.
constexpr wchar_t kKey[] = L"Software\\Quillbyte";

// Value names.
constexpr wchar_t kSourceFolder[] = L"SourceFolder";  // text: the folder of the source chosen last
constexpr wchar_t kTargetFolder[] = L"TargetFolder";  // text: the target folder chosen last
constexpr wchar_t kAlignment[] = L"Alignment";        // number: the alignment in bytes
constexpr wchar_t kTarget[] = L"Target";    // text: the target, as the command line names it
constexpr wchar_t kCHeader[] = L"CHeader";  // number: 1 to write a C header, 0 not

// A text value (REG_SZ) of at most 32767 characters without a zero inside; false otherwise.
bool ReadText(const wchar_t* name, std::wstring& value);
// A number value (REG_DWORD); false otherwise.
bool ReadNumber(const wchar_t* name, DWORD& value);

// Keep a value. A failure to keep it is not reported: the choice holds for this run all the same,
// and the next start falls back to the start state for it.
void WriteText(const wchar_t* name, const std::wstring& value);
void WriteNumber(const wchar_t* name, DWORD value);

}  // namespace settings
