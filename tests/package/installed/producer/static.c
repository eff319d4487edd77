/*
 * Exposes the static library's embedded greeting bytes to callers as text.
 */
#include "greeting_txt.h"

const char *static_greeting(void) { return (const char *)greeting_txt; }
