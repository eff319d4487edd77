/*
 * Hands the object library's embedded bye bytes to callers as text.
 */
#include "bye.h"

const char *objects_bye(void) { return (const char *)bye; }
