/* What each bundle serves for a.txt, and how many files it has. */
#include <stdio.h>

#include "fixed.h"
#include "live.h"

int main(void) {
  struct quillbyte_file live_file = live_find("www/a.txt");
  struct quillbyte_file fixed_file = fixed_find("a.txt");
  printf("live %lu %.*s\n", (unsigned long)live_count(), (int)live_file.size,
         live_file.data != NULL ? (const char *)live_file.data : "");
  printf("fixed %lu %.*s\n", (unsigned long)fixed_count(), (int)fixed_file.size,
         fixed_file.data != NULL ? (const char *)fixed_file.data : "");
  return 0;
}
