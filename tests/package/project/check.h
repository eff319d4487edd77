/* Compares embedded data with what the test wrote into each file: its own
   name. Prints one line per check; main returns the number of failures. */
#include <stdio.h>
#include <string.h>

static int failures;

static void check(const char *label, const unsigned char *data, unsigned long size,
                  const char *want) {
  if (size == strlen(want) && memcmp(data, want, size) == 0) {
    printf("%s: ok\n", label);
  } else {
    printf("%s: %lu bytes '%.*s', want '%s'\n", label, size, (int)size, (const char *)data, want);
    failures++;
  }
}
