/* Linked with bundles quillbyte wrote for the target this is compiled for:
   finds every file the manifest names (one stored path a line, in byte order)
   and compares its size and every byte with the file under the folder, checks
   the alignment and, when asked, the zero byte after the data; lists the
   folder img/; fails lookups of paths the bundle does not hold. A second
   bundle and a single-file module are linked beside it and checked too.
     check_bundle FOLDER MANIFEST ALIGNMENT ZERO(0/1)
   Built beside assets.h, more.h and single.h. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "assets.h"
#include "more.h"
#include "single.h"
/* Included twice, as a program with many sources may. */
#include "assets.h"

#ifdef _WIN32
#include <windows.h>
/* Names are UTF-8; the wide call opens them exactly. */
static FILE *OpenName(const char *name) {
  wchar_t wide[1024];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, 1024) == 0) return NULL;
  return _wfopen(wide, L"rb");
}
#else
static FILE *OpenName(const char *name) { return fopen(name, "rb"); }
#endif

static int failures = 0;

static void Fail(const char *what, const char *path) {
  printf("FAIL: %s: '%s'\n", what, path);
  ++failures;
}

/* The whole file; *size receives its length. */
static unsigned char *ReadAll(const char *name, size_t *size) {
  FILE *in = OpenName(name);
  unsigned char *bytes = NULL;
  size_t room = 0;
  *size = 0;
  if (in == NULL) return NULL;
  for (;;) {
    size_t got;
    if (*size == room) {
      room = room * 2 + 4096;
      bytes = (unsigned char *)realloc(bytes, room);
    }
    got = fread(bytes + *size, 1, room - *size, in);
    if (got == 0) break;
    *size += got;
  }
  fclose(in);
  return bytes;
}

static void CheckFile(const char *folder, const char *path, size_t alignment, int zero) {
  char name[2048];
  size_t size;
  unsigned char *want;
  struct quillbyte_file file = assets_find(path);
  if (file.data == NULL) {
    Fail("not found", path);
    return;
  }
  if (strcmp(file.path, path) != 0) Fail("found under another path", path);
  snprintf(name, sizeof name, "%s/%s", folder, path);
  want = ReadAll(name, &size);
  if (want == NULL) {
    Fail("cannot read the original", name);
    return;
  }
  if (file.size != size) {
    printf("FAIL: '%s' holds %lu bytes, the file %lu\n", path, (unsigned long)file.size,
           (unsigned long)size);
    ++failures;
  } else if (size > 0 && memcmp(file.data, want, size) != 0) {
    Fail("bytes differ from the file", path);
  }
  if ((uintptr_t)file.data % alignment != 0) Fail("data not aligned", path);
  if (zero && file.data[file.size] != 0) Fail("no zero byte after the data", path);
  free(want);
}

int main(int argc, char **argv) {
  char line[1024];
  char listed[64][1024];
  size_t count = 0, in_img = 0, first = 0, i, n, alignment;
  int zero;
  FILE *manifest;
  static const char *const missing[] = {
      "",      "img",  "img/", "IMG/LOGO.PNG", "img/logo.pn", "img/logo.png/", "img/logo.pngx",
      "/img/logo.png", "./img/logo.png", "img//logo.png", "zzz", "\x01",
  };
  if (argc != 5) {
    fprintf(stderr, "usage: check_bundle FOLDER MANIFEST ALIGNMENT ZERO\n");
    return 2;
  }
  alignment = (size_t)strtoul(argv[3], NULL, 10);
  zero = atoi(argv[4]);
  manifest = OpenName(argv[2]);
  if (manifest == NULL) {
    fprintf(stderr, "cannot open %s\n", argv[2]);
    return 2;
  }
  while (fgets(line, sizeof line, manifest) != NULL) {
    line[strcspn(line, "\r\n")] = 0;
    CheckFile(argv[1], line, alignment, zero);
    if (strncmp(line, "img/", 4) == 0 && in_img < 64) strcpy(listed[in_img++], line);
    ++count;
  }
  fclose(manifest);
  if (assets_count() != count) {
    printf("FAIL: the bundle holds %lu files, the manifest names %lu\n",
           (unsigned long)assets_count(), (unsigned long)count);
    ++failures;
  }
  for (i = 1; i < assets_count(); ++i) {
    if (strcmp(assets_at(i - 1).path, assets_at(i).path) >= 0) Fail("out of order", assets_at(i).path);
  }
  if (assets_at(assets_count()).data != NULL) Fail("a file past the end", "at(count)");

  /* Listing img/: the manifest's img/ lines, in the same order. */
  n = assets_find_prefix("img/", &first);
  if (n != in_img) {
    printf("FAIL: img/ lists %lu files, the manifest %lu\n", (unsigned long)n, (unsigned long)in_img);
    ++failures;
  }
  for (i = 0; i < n && i < in_img; ++i) {
    if (strcmp(assets_at(first + i).path, listed[i]) != 0) Fail("img/ lists", assets_at(first + i).path);
  }
  if (assets_find_prefix("", &first) != count || first != 0) Fail("the empty prefix", "");
  if (assets_find_prefix("no such folder/", &first) != 0) Fail("a missing folder lists", "no such folder/");

  for (i = 0; i < sizeof missing / sizeof missing[0]; ++i) {
    struct quillbyte_file file = assets_find(missing[i]);
    if (file.data != NULL || file.path != NULL || file.size != 0) Fail("found a missing path", missing[i]);
  }
  /* A null path (as a failed lookup elsewhere may hand on) finds nothing:
     the compiler is not told it is null. */
  {
    const char *none = argv[argc]; /* NULL */
    struct quillbyte_file file = assets_find(none);
    if (file.data != NULL || file.path != NULL || file.size != 0) Fail("found the null path", "NULL");
    first = 0;
    if (assets_find_prefix(none, &first) != 0 || first != assets_count()) Fail("the null prefix", "NULL");
  }

  /* The second bundle and the single-file module keep to themselves. */
  if (more_count() != 1 || more_find("logo.png").size != 5 ||
      memcmp(more_find("logo.png").data, "other", 5) != 0) {
    Fail("the second bundle", "more");
  }
  if (single_bin_size != 6 || memcmp(single_bin, "single", 6) != 0) Fail("the single file", "single_bin");

  if (failures > 0) return 1;
  printf("ok: %lu files found byte for byte, %lu under img/, %lu missing paths not found\n",
         (unsigned long)count, (unsigned long)n, (unsigned long)(sizeof missing / sizeof missing[0]));
  return 0;
}
