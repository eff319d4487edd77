/*
 * Checks message_txt's bytes using the size the static library reports.
 */
#include "check.h"
#include "message_txt.h"
unsigned long stat_message_size(void);

int main(void) {
  check("message_txt", message_txt, stat_message_size(), "data/message.txt");
  return failures;
}
