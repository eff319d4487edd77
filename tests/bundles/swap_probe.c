/* Replaces a file right before the program opens it (LD_PRELOAD), as another
   process may between the walk of a folder and the reading of its files:
     PROBE_SWAP_PATH=path   the name, exactly as the program opens it
     PROBE_SWAP_WITH=other  what is renamed over it (a pipe, a link to a
                            device, ...) when the program first opens it */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void SwapBefore(const char *path) {
  static int swapped;
  const char *name = getenv("PROBE_SWAP_PATH");
  const char *with = getenv("PROBE_SWAP_WITH");
  if (swapped || name == NULL || with == NULL || strcmp(path, name) != 0) return;
  swapped = 1;
  /* A folder cannot be renamed over a file: the file goes first. */
  if (unlink(name) != 0 || rename(with, name) != 0) perror("swap_probe: swap");
}

/* The mode argument is there only when a file may be created. */
#define MODE_OF(flags, mode)                               \
  do {                                                     \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                 \
      va_list arguments;                                   \
      va_start(arguments, flags);                          \
      mode = va_arg(arguments, int);                       \
      va_end(arguments);                                   \
    }                                                      \
  } while (0)

int open(const char *path, int flags, ...) {
  int (*real)(const char *, int, ...) = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
  int mode = 0;
  MODE_OF(flags, mode);
  SwapBefore(path);
  return real(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  int (*real)(const char *, int, ...) = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open64");
  int mode = 0;
  MODE_OF(flags, mode);
  SwapBefore(path);
  return real(path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...) {
  int (*real)(int, const char *, int, ...) =
      (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat");
  int mode = 0;
  MODE_OF(flags, mode);
  SwapBefore(path);
  return real(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...) {
  int (*real)(int, const char *, int, ...) =
      (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat64");
  int mode = 0;
  MODE_OF(flags, mode);
  SwapBefore(path);
  return real(folder, path, flags, mode);
}
