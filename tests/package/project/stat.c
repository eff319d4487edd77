/*
 * Reports message_txt's size from inside the static library.
 */
#include "message_txt.h"
unsigned long stat_message_size(void) { return message_txt_size; }
