/* Each installed library's data, through its functions and its installed
   headers; prints what differs from what the producer embedded. */
#include <stdio.h>
#include <string.h>

#include "assets.h"
#include "bye.h"
#include "greeting_txt.h"

/* Defined in the producer's static, shared and object libraries, and declared here by hand because
   no header declares them. */
const char *static_greeting(void);
const char *shared_text(void);
size_t shared_page_size(const char *path);
const char *objects_bye(void);

/* Returns 1 after printing both texts when have is null or differs, and 0 on a match, so main's
   sum counts the faults. */
static int Check(const char *what, const char *have, const char *want) {
  if (have != NULL && strcmp(have, want) == 0) return 0;
  printf("%s: [%s], want [%s]\n", what, have ? have : "(none)", want);
  return 1;
}

int main(void) {
  int faults = 0;
  /* The bundle lookup yields data and size; 13 is the length of "not a picture", compared without
     a terminator. */
  struct quillbyte_file logo = assets_find("img/logo.png");
  faults += Check("static library", static_greeting(), "hello from the archive");
  faults += Check("static library's header", (const char *)greeting_txt, "hello from the archive");
  faults += Check("shared library", shared_text(), "inside the shared library");
  faults += Check("object library", objects_bye(), "goodbye from the objects");
  faults += Check("object library's header", (const char *)bye, "goodbye from the objects");
  if (logo.data == NULL || logo.size != 13 || memcmp(logo.data, "not a picture", 13) != 0) {
    printf("bundle: img/logo.png not found whole\n");
    ++faults;
  }
  /* The shared library searches its own copy of the bundle, so this tests a second lookup. */
  if (shared_page_size("index.html") != 14) {
    printf("bundle in the shared library: index.html is %lu bytes, want 14\n",
           (unsigned long)shared_page_size("index.html"));
    ++faults;
  }
  /* 22 and 24 are the lengths of the two texts checked above, so the sizes count no trailing zero. */
  if (greeting_txt_size != 22 || bye_size != 24) {
    printf("sizes: %lu and %lu, want 22 and 24\n", (unsigned long)greeting_txt_size,
           (unsigned long)bye_size);
    ++faults;
  }
  if (faults == 0) printf("all installed data found\n");
  return faults;
}
