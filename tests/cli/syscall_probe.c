/* Watches a run from inside (LD_PRELOAD): counts the calls that bring files
   to the disk, and raises a signal right before the Nth rename, as an
   interrupt that arrives in the middle of moving a set of files into place.
     PROBE_SIGNAL_AT_RENAME=N  PROBE_SIGNAL=number (default SIGINT)
     PROBE_SYNC_COUNT=file     receives the number of fsync/fdatasync calls */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

static int renames;
static int syncs;

int rename(const char* from, const char* to) {
  int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  const char* at = getenv("PROBE_SIGNAL_AT_RENAME");
  if (at != NULL && ++renames == atoi(at)) {
    const char* number = getenv("PROBE_SIGNAL");
    raise(number != NULL ? atoi(number) : SIGINT);
  }
  return real(from, to);
}

int fsync(int fd) {
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  ++syncs;
  return real(fd);
}

int fdatasync(int fd) {
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  ++syncs;
  return real(fd);
}

__attribute__((destructor)) static void report(void) {
  const char* name = getenv("PROBE_SYNC_COUNT");
  if (name == NULL) return;
  FILE* out = fopen(name, "w");
  if (out == NULL) return;
  fprintf(out, "%d\n", syncs);
  fclose(out);
}
