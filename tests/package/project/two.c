/*
 * Hands each of two libraries' logo bytes and size to check, with a label and a path.
 */
#include "check.h"
const unsigned char *liba_logo(unsigned long *size);
const unsigned char *libb_logo(unsigned long *size);

int main(void) {
  unsigned long size;
  const unsigned char *data = liba_logo(&size);
  check("liba's logo_png", data, size, "a/logo.png");
  data = libb_logo(&size);
  check("libb's logo_png", data, size, "b/logo.png");
  /* The exit status is the count held in failures. */
  return failures;
}
