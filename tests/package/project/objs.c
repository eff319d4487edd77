/*
 * Reports object_bin's size from a separate object linked in alongside.
 */
#include "object_bin.h"
unsigned long objs_size(void) { return object_bin_size; }
