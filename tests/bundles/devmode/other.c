/* A second source file that includes the bundle's header: both link, and
   each sees the folder. */
#include "site.h"

size_t other_count(void);
size_t other_count(void) { return site_count(); }
