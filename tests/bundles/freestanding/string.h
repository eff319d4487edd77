/* The string functions a bundle header calls (its decoder copies and fills
   too), for a program built with no C library (check_bundle_linked.c
   defines them). */
#ifndef CHECK_BUNDLE_STRING_H
#define CHECK_BUNDLE_STRING_H
#include <stddef.h>
int memcmp(const void *a, const void *b, size_t count);
size_t strlen(const char *text);
void *memcpy(void *to, const void *from, size_t count);
void *memset(void *to, int value, size_t count);
#endif
