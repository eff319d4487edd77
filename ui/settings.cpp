// The kept choices, read and written through the registry's wide calls.
#include "settings.h"

#include <vector>

namespace settings {

namespace {

// The longest text ReadText accepts, in characters; a larger reported size, terminator included,
// makes the value read as absent.
constexpr DWORD kLongestText = 32767;

}  // namespace

bool ReadText(const wchar_t* name, std::wstring& value) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes == 0 || bytes > (kLongestText + 1) * sizeof(wchar_t)) {
    return false;
  }
  // The buffer is sized from the first call's byte count plus one spare character, and
  // zero-filled, then read again with its whole size offered.
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, text.data(), &got) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The terminator the call guarantees, and no other zero before it.
  const size_t length = got / sizeof(wchar_t) - 1;
  // For a stored "ab", got is 6 bytes, so length is 2 and text[2] must be the terminator.
  if (got % sizeof(wchar_t) != 0 || got == 0 || text[length] != L'\0') return false;
  value.assign(text.data(), length);
  return value.find(L'\0') == std::wstring::npos;
}

bool ReadNumber(const wchar_t* name, DWORD& value) {
  DWORD number = 0;
  DWORD bytes = sizeof number;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_DWORD, nullptr, &number, &bytes) !=
          ERROR_SUCCESS ||
      bytes != sizeof number) {
    return false;
  }
  value = number;
  return true;
}

namespace {

// The key is opened, or created, on each write with set-value rights only, and closed at once; any
// failure is dropped.
void Write(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes);
  RegCloseKey(key);
}

}  // namespace

void WriteText(const wchar_t* name, const std::wstring& value) {
  // The size counts the terminator: "ab" is written as 6 bytes.
  Write(name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void WriteNumber(const wchar_t* name, DWORD value) { Write(name, REG_DWORD, &value, sizeof value); }

}  // namespace settings
