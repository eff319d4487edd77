/*
 * Checks that each generated header exposes an array and its _size under a name derived from the
 * file's path, and that every file holds its own path as text. Returns the failure count as exit
 * status.
 */
#include <stdint.h>

#include "check.h"
#include "_1st_bin.h"
#include "app_icon_png.h"
#include "b_logo_png.h"
#include "gen_txt.h"
#include "gr____e_txt.h"
#include "int_.h"
#include "logo_a.h"
#include "main_.h"
#include "rw_bin.h"

int main(void) {
  check("app_icon_png", app_icon_png, app_icon_png_size, "data/app-icon.png");
  check("gr____e_txt", gr____e_txt, gr____e_txt_size, "data/gr\xc3\xbc\xc3\x9f" "e.txt");
  check("int_", int_, int__size, "data/int");
  check("main_", main_, main__size, "data/main");
  check("_1st_bin", _1st_bin, _1st_bin_size, "data/1st.bin");
  check("logo_a", logo_a, logo_a_size, "a/logo.png");
  check("b_logo_png", b_logo_png, b_logo_png_size, "b/logo.png");
  check("gen_txt", gen_txt, gen_txt_size, "data/gen.in");
  check("rw_bin", rw_bin, rw_bin_size, "data/rw.bin");
  /* Reads one past the data, so this only holds when rw_bin has a trailing zero, an end pointer
     and 64-byte alignment. */
  if (rw_bin[rw_bin_size] != 0 || rw_bin_end != rw_bin + rw_bin_size ||
      (uintptr_t)rw_bin % 64 != 0) {
    printf("rw_bin: no zero after the data, a wrong end or not on 64 bytes\n");
    failures++;
  }
  return failures;
}
