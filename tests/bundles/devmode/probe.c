/* Drives a bundle's functions from commands on stdin, one reply per command
   ending with a line "end", so that a test can change the files between two
   calls of one running program. Built with the development mode or without. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "site.h"

size_t other_count(void);

static void show(struct quillbyte_file f) {
  if (f.data == NULL) {
    printf("absent\n");
    return;
  }
  printf("%s %lu %s %.60s\n", f.path, (unsigned long)f.size, f.media_type, (const char *)f.data);
}

/* What two threads check at once: the file's bytes are one repeated letter,
   as the writer writes every version, and reading gives the same bytes. */
static const char *checked_path;
static int rounds;

static void *hammer(void *unused) {
  int round;
  (void)unused;
  for (round = 0; round < rounds; ++round) {
    struct quillbyte_file f = site_find(checked_path);
    size_t i, n = site_count(), size = 0;
    unsigned char buffer[4096];
    if (f.data == NULL || f.size == 0 || f.size > sizeof buffer) return "missing or wrong size";
    for (i = 1; i < f.size; ++i) {
      if (f.data[i] != f.data[0]) return "torn bytes";
    }
    if (site_read(f, buffer, sizeof buffer, &size) != QUILLBYTE_READ_OK || size != f.size ||
        memcmp(buffer, f.data, size) != 0) {
      return "read differs";
    }
    for (i = 0; i < n; ++i) {
      struct quillbyte_file g = site_at(i);
      if (g.path == NULL) return "no path";
    }
  }
  return NULL;
}

int main(void) {
  char line[1024];
  setvbuf(stdout, NULL, _IOLBF, 0);
  while (fgets(line, sizeof line, stdin) != NULL) {
    char *argument = strchr(line, ' ');
    line[strcspn(line, "\n")] = '\0';
    if (argument != NULL) *argument++ = '\0';
    if (strcmp(line, "quit") == 0) break;
    if (strcmp(line, "count") == 0) {
      printf("%lu\n", (unsigned long)site_count());
    } else if (strcmp(line, "other") == 0) {
      printf("%lu\n", (unsigned long)other_count());
    } else if (strcmp(line, "list") == 0) {
      size_t i, n = site_count();
      for (i = 0; i < n; ++i) show(site_at(i));
    } else if (strcmp(line, "find") == 0) {
      show(site_find(argument != NULL ? argument : ""));
    } else if (strcmp(line, "prefix") == 0) {
      size_t first = 0, n = site_find_prefix(argument != NULL ? argument : "", &first), i;
      for (i = first; i < first + n; ++i) show(site_at(i));
    } else if (strcmp(line, "threads") == 0 && argument != NULL) {
      pthread_t threads[2];
      void *result[2] = {NULL, NULL};
      int t;
      char *space = strchr(argument, ' ');
      if (space == NULL) return 2;
      *space = '\0';
      checked_path = argument;
      rounds = atoi(space + 1);
      for (t = 0; t < 2; ++t) pthread_create(&threads[t], NULL, hammer, NULL);
      for (t = 0; t < 2; ++t) pthread_join(threads[t], &result[t]);
      printf("threads: %s %s\n", result[0] ? (const char *)result[0] : "ok",
             result[1] ? (const char *)result[1] : "ok");
    } else {
      printf("unknown command %s\n", line);
    }
    printf("end\n");
    fflush(stdout); /* Windows buffers a pipe whole, whatever setvbuf says */
  }
  return 0;
}
