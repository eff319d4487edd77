/* Linked with a bundle named facts: prints one line per file, in path order,
   of what the header gives for it, and compares its bytes with the file of
   that path under FOLDER:
     path <TAB> size <TAB> where its bytes lie, from the first file's <TAB>
     same|differs <TAB> media type <TAB> SHA-256 in hex <TAB> ETag <TAB>
     modification time ("-" for what was not recorded)
     facts_probe FOLDER */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "facts.h"

static int SameAsFile(const char *folder, struct quillbyte_file file) {
  char name[4096];
  FILE *in;
  size_t at = 0, size = file.size;
  int c, same = 1;
  const unsigned char *bytes = file.data;
  unsigned char *decoded = NULL;
  if (file.encoding != QUILLBYTE_IDENTITY) {
    decoded = (unsigned char *)malloc(file.original_size + 1);
    if (decoded == NULL || quillbyte_file_read(file, decoded, file.original_size, &size) != 0) {
      free(decoded);
      return 0;
    }
    bytes = decoded;
  }
  snprintf(name, sizeof name, "%s/%s", folder, file.path);
  in = fopen(name, "rb");
  if (in == NULL) {
    free(decoded);
    return 0;
  }
  while ((c = getc(in)) != EOF) {
    if (at >= size || bytes[at] != (unsigned char)c) same = 0;
    ++at;
  }
  fclose(in);
  free(decoded);
  return same && at == size;
}

/* Built with FACTS_PROBE_DLL it is a DLL that probe_host.c loads, so that
   one Windows process runs every case (each process start is slow under
   Wine on an emulator). */
#ifdef FACTS_PROBE_DLL
#define FACTS_PROBE_ENTRY __declspec(dllexport) int facts_probe(const char *folder)
#else
#define FACTS_PROBE_ENTRY static int facts_probe(const char *folder)
#endif

FACTS_PROBE_ENTRY {
  size_t i;
  const unsigned char *first;
  first = facts_at(0).data;
  for (i = 0; i < facts_count(); ++i) {
    struct quillbyte_file file = facts_at(i);
    size_t k;
    printf("%s\t%lu\t%ld\t%s\t%s\t", file.path, (unsigned long)file.size, (long)(file.data - first),
           SameAsFile(folder, file) ? "same" : "differs", file.media_type);
    if (file.sha256 == NULL) printf("-");
    for (k = 0; file.sha256 != NULL && k < 32; ++k) printf("%02x", file.sha256[k]);
    printf("\t%s\t", file.etag != NULL ? file.etag : "-");
    if (file.has_mtime) {
      printf("%lld\n", file.mtime);
    } else {
      printf("-\n");
    }
  }
  fflush(stdout);
  return 0;
}

#ifndef FACTS_PROBE_DLL
int main(int argc, char **argv) {
  if (argc != 2) return 2;
  return facts_probe(argv[1]);
}
#endif
