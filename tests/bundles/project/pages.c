/* A library that serves the bundle's files. */
#include "site.h"

size_t pages_under(const char *folder) {
  size_t first = 0;
  return site_find_prefix(folder, &first);
}
