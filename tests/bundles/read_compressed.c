/* Linked with a bundle "web" of FOLDER written with --compress gzip: reads
   every file back through web_read() and compares it byte for byte with the
   file under FOLDER; writes each stored gzip member to OUT/<index>.gz and
   lists "<index> <path>" in OUT/members.txt, so that gzip itself can check
   that the stored bytes are what an HTTP response sends as they are; checks
   that a buffer one byte short is refused; prints "files compressed".
     read_compressed FOLDER OUT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "web.h"

static int failures = 0;

static void Fail(const char *what, const char *path) {
  printf("FAIL: %s: '%s'\n", what, path);
  ++failures;
}

static unsigned char *ReadAll(const char *name, size_t *size) {
  FILE *in = fopen(name, "rb");
  unsigned char *bytes = NULL;
  size_t room = 0;
  *size = 0;
  if (in == NULL) return NULL;
  for (;;) {
    size_t got;
    if (*size == room) {
      room = room * 2 + 4096;
      bytes = (unsigned char *)realloc(bytes, room);
      if (bytes == NULL) break;
    }
    got = fread(bytes + *size, 1, room - *size, in);
    if (got == 0) break;
    *size += got;
  }
  fclose(in);
  return bytes;
}

int main(int argc, char **argv) {
  size_t i, compressed = 0;
  char name[4096];
  FILE *list;
  if (argc != 3) return 2;
  snprintf(name, sizeof name, "%s/members.txt", argv[2]);
  list = fopen(name, "w");
  if (list == NULL) return 2;
  for (i = 0; i < web_count(); ++i) {
    struct quillbyte_file file = web_at(i);
    size_t want_size = 0, size = 1;
    unsigned char *want, *have;
    snprintf(name, sizeof name, "%s/%s", argv[1], file.path);
    want = ReadAll(name, &want_size);
    if (want == NULL && want_size == 0 && file.original_size != 0) {
      Fail("cannot read the source", file.path);
      continue;
    }
    if (file.original_size != want_size) Fail("original size differs", file.path);
    have = (unsigned char *)malloc(file.original_size + 1);
    if (web_read(file, have, file.original_size, &size) != QUILLBYTE_READ_OK ||
        size != want_size || (size > 0 && memcmp(have, want, size) != 0)) {
      Fail("read back differs from the source", file.path);
    }
    if (file.original_size > 0 &&
        web_read(file, have, file.original_size - 1, &size) != QUILLBYTE_READ_TOO_SMALL) {
      Fail("a buffer one byte short was not refused", file.path);
    }
    if (file.encoding == QUILLBYTE_GZIP) {
      FILE *member;
      ++compressed;
      if (file.size * 100 > file.original_size * 90) Fail("stored compressed without the gain", file.path);
      snprintf(name, sizeof name, "%s/%lu.gz", argv[2], (unsigned long)i);
      member = fopen(name, "wb");
      if (member == NULL || fwrite(file.data, 1, file.size, member) != file.size) Fail("cannot write", name);
      if (member != NULL) fclose(member);
      fprintf(list, "%lu %s\n", (unsigned long)i, file.path);
    } else if (file.encoding != QUILLBYTE_IDENTITY || file.size != file.original_size) {
      Fail("stored as it is, but the sizes differ", file.path);
    }
    free(want);
    free(have);
  }
  fclose(list);
  if (web_read(web_find("no/such/file"), NULL, 0, NULL) != QUILLBYTE_READ_NO_FILE) {
    Fail("a missing file was read", "no/such/file");
  }
  printf("%lu of %lu files compressed\n", (unsigned long)compressed, (unsigned long)web_count());
  return failures == 0 ? 0 : 1;
}
