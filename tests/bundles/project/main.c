/* Prints every file of the bundle "site" with its size and an FNV-1a hash,
   how many lie under www/img/, and checks the files of "extra": found by
   path, zero-terminated, aligned to 64. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "extra.h"
#include "site.h"

size_t pages_under(const char *folder);

static unsigned long Hash(const unsigned char *data, size_t size) {
  uint32_t hash = 2166136261u;
  size_t i;
  for (i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return (unsigned long)hash;
}

int main(void) {
  size_t i;
  int status = 0;
  for (i = 0; i < site_count(); ++i) {
    struct quillbyte_file f = site_at(i);
    printf("%s %lu %08lx\n", f.path, (unsigned long)f.size, Hash(f.data, f.size));
  }
  printf("under www/img/: %lu\n", (unsigned long)pages_under("www/img/"));
  for (i = 0; i < extra_count(); ++i) {
    struct quillbyte_file f = extra_at(i);
    if (f.data[f.size] != 0 || (uintptr_t)f.data % 64 != 0) status = 1;
    printf("extra %s: %s\n", f.path, (const char *)f.data);
  }
  if (extra_find("notes/readme.txt").data == NULL || extra_find("generated.txt").data == NULL) {
    status = 1;
  }
  return status;
}
