#include <stddef.h>

#include "assets.h"
#include "shared_txt.h"

#if defined(__GNUC__)
#define VISIBLE __attribute__((visibility("default")))
#else
#define VISIBLE
#endif

VISIBLE const char *shared_text(void) { return (const char *)shared_txt; }

/* The bundle as this library sees it: its own copy, hidden inside it. */
VISIBLE size_t shared_page_size(const char *path) { return assets_find(path).size; }
