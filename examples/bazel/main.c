/* Prints the built-in text and lists the built-in site, then checks both:
   the text ends in its zero byte, and every page is found by its path with
   the bytes listed for it. Exit code 0 when all is whole. */
#include <stdio.h>
#include <string.h>

#include "message_txt.h"
#include "site.h"

int main(void) {
  int faults = 0;
  size_t i;
  const char* text = (const char*)message_txt;
  fputs(text, stdout);
  if (strlen(text) != message_txt_size) {
    fprintf(stderr, "message.txt: %u bytes, but a C string of %u\n", (unsigned)message_txt_size,
            (unsigned)strlen(text));
    ++faults;
  }
  for (i = 0; i < site_count(); ++i) {
    struct quillbyte_file file = site_at(i);
    struct quillbyte_file found = site_find(file.path);
    printf("%s: %u bytes\n", file.path, (unsigned)file.size);
    if (found.data != file.data || found.size != file.size) {
      fprintf(stderr, "%s is not found by its own path\n", file.path);
      ++faults;
    }
  }
  if (site_find("www/index.html").data == NULL || site_find("www/css/style.css").data == NULL) {
    fprintf(stderr, "the site's pages are not under www/\n");
    ++faults;
  }
  return faults == 0 ? 0 : 1;
}
