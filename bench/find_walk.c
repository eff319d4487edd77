/* The reference for bench/walk_wine_bench.sh: a plain walk of a folder tree
 * with FindFirstFileW and FindNextFileW, one full path per entry, that with
 * "read" also opens and reads every file, as a program that bundles the tree
 * at least has to.
 *   find_walk.exe list|read FOLDER
 */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static unsigned long long files, bytes;
static char buffer[1 << 16];
static int reading;

static void Walk(wchar_t *path, size_t length) {
  WIN32_FIND_DATAW found;
  HANDLE search;
  wcscpy(path + length, L"\\*");
  search = FindFirstFileW(path, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    size_t name = wcslen(found.cFileName);
    if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
    path[length] = L'\\';
    wcscpy(path + length + 1, found.cFileName);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Walk(path, length + 1 + name);
      continue;
    }
    ++files;
    if (reading) {
      DWORD got;
      HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
      if (file == INVALID_HANDLE_VALUE) continue;
      while (ReadFile(file, buffer, sizeof buffer, &got, NULL) && got > 0) bytes += got;
      CloseHandle(file);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

int wmain(int argc, wchar_t **argv) {
  static wchar_t path[32768];
  if (argc != 3 || wcslen(argv[2]) > 30000) return 2;
  reading = wcscmp(argv[1], L"read") == 0;
  wcscpy(path, argv[2]);
  Walk(path, wcslen(path));
  printf("%llu files, %llu bytes\n", files, bytes);
  return 0;
}
