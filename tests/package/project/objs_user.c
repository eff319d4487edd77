/*
 * Checks object_bin's bytes against the size the other object reports.
 */
#include "check.h"
#include "object_bin.h"
unsigned long objs_size(void);

int main(void) {
  check("object_bin", object_bin, objs_size(), "data/object.bin");
  return failures;
}
