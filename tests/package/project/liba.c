/*
 * Returns the embedded logo's bytes and stores their count through size.
 */
#include "logo_png.h"
const unsigned char *liba_logo(unsigned long *size) {
  *size = logo_png_size;
  return logo_png;
}
