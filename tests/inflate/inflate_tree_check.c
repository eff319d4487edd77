/* Decodes the gzip members listed in an index with the bundle headers'
   decoder and compares each with its original file, byte for byte, in a
   buffer of exactly its size; then once more with one byte less room, which
   must be refused with -2. Built with the address sanitizer, as the damaged
   members' test.

   inflate_tree_check MEMBERS INDEX
   MEMBERS holds the members one after another; each line of INDEX reads
   "OFFSET SIZE VARIANT ORIGINAL-PATH". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bundle_inflate.c"

static unsigned char *read_all(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  unsigned char *data = NULL;
  size_t used = 0, room = 0, n;
  if (!f) return NULL;
  do {
    if (used == room) {
      room = room ? room * 2 : 65536;
      data = (unsigned char *)realloc(data, room);
      if (!data) abort();
    }
    n = fread(data + used, 1, room - used, f);
    used += n;
  } while (n > 0);
  fclose(f);
  *size = used;
  return data;
}

int main(int argc, char **argv) {
  size_t members_size, checked = 0, bytes = 0;
  unsigned char *members;
  FILE *index;
  char line[4096];
  int failures = 0;
  if (argc != 3) {
    fprintf(stderr, "usage: inflate_tree_check MEMBERS INDEX\n");
    return 2;
  }
  members = read_all(argv[1], &members_size);
  index = fopen(argv[2], "r");
  if (!members || !index) {
    fprintf(stderr, "inflate_tree_check: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  while (fgets(line, sizeof line, index)) {
    size_t offset, size, original_size, got = 0;
    int path_at = 0, result;
    char variant[64];
    unsigned char *in, *out, *original;
    line[strcspn(line, "\n")] = 0;
    if (sscanf(line, "%zu %zu %63s %n", &offset, &size, variant, &path_at) != 3 || path_at == 0 ||
        offset > members_size || size > members_size - offset) {
      fprintf(stderr, "inflate_tree_check: bad index line: %s\n", line);
      return 2;
    }
    original = read_all(line + path_at, &original_size);
    if (!original) {
      fprintf(stderr, "inflate_tree_check: cannot read %s\n", line + path_at);
      return 2;
    }
    in = (unsigned char *)malloc(size);
    out = (unsigned char *)malloc(original_size ? original_size : 1);
    memcpy(in, members + offset, size);
    result = quillbyte_gunzip_v1(in, size, out, original_size, &got);
    if (result != 0 || got != original_size || memcmp(out, original, got) != 0) {
      fprintf(stderr, "FAIL %s (%s): returned %d, %zu of %zu bytes%s\n", line + path_at, variant,
              result, got, original_size, result == 0 && got == original_size ? ", different" : "");
      ++failures;
    } else if (original_size > 0 &&
               (result = quillbyte_gunzip_v1(in, size, out, original_size - 1, &got)) != -2) {
      fprintf(stderr, "FAIL %s (%s): one byte short of room returned %d, not -2\n", line + path_at,
              variant, result);
      ++failures;
    }
    ++checked;
    bytes += original_size;
    free(in);
    free(out);
    free(original);
  }
  fclose(index);
  free(members);
  printf("%zu members, %zu bytes decoded, %d failures\n", checked, bytes, failures);
  return failures != 0 || checked == 0;
}
