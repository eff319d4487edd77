/* The bundle headers' gzip decoder against zlib on the same members: every
   FILE.gz under a folder (gzip -r -n -k over a copy of /usr/include, made by
   inflate_bench.sh) beside its FILE. Each decoder decodes them all, several
   rounds side by side, and the best round of each counts. zlib's
   uncompress() reads a zlib stream, so each member's DEFLATE data is also
   wrapped as one (with the Adler-32 of the file): the same blocks for all.

   inflate_bench FOLDER [ROUNDS] */
#define _XOPEN_SOURCE 700
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

#include "bundle_inflate.c"

struct member {
  unsigned char *gzip, *zlib;
  size_t gzip_size, zlib_size, size;
};

static struct member *members;
static size_t count, allocated, total_in, total_gzip;

static unsigned char *read_file(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  unsigned char *data = NULL;
  size_t used = 0, room = 0, n;
  if (!f) return NULL;
  do {
    if (used == room) {
      room = room ? room * 2 : 65536;
      data = realloc(data, room);
      if (!data) abort();
    }
    n = fread(data + used, 1, room - used, f);
    used += n;
  } while (n > 0);
  fclose(f);
  *size = used;
  return data;
}

static int add(const char *path, const struct stat *st, int type, struct FTW *ftw) {
  size_t length = strlen(path), size, original_size;
  unsigned char *gzip, *original, *z;
  char *original_path;
  struct member *m;
  uint32_t adler;
  (void)st;
  (void)ftw;
  if (type != FTW_F || length < 4 || strcmp(path + length - 3, ".gz") != 0) return 0;
  original_path = strdup(path);
  original_path[length - 3] = 0;
  gzip = read_file(path, &size);
  original = read_file(original_path, &original_size);
  if (!gzip || !original) {
    fprintf(stderr, "inflate_bench: cannot read %s or %s\n", path, original_path);
    exit(1);
  }
  free(original_path);
  /* gzip -n writes a plain 10-byte header. */
  if (size < 18 || gzip[0] != 0x1f || gzip[1] != 0x8b || gzip[3] != 0) {
    fprintf(stderr, "inflate_bench: %s is not a member of gzip -n\n", path);
    exit(1);
  }
  if (count == allocated) {
    allocated = allocated ? allocated * 2 : 1024;
    members = realloc(members, allocated * sizeof *members);
    if (!members) abort();
  }
  m = &members[count++];
  m->gzip = gzip;
  m->gzip_size = size;
  m->size = original_size;
  m->zlib_size = size - 18 + 6;
  m->zlib = z = malloc(m->zlib_size);
  if (!z) abort();
  z[0] = 0x78;
  z[1] = 0x9c;
  memcpy(z + 2, gzip + 10, size - 18);
  adler = (uint32_t)adler32(adler32(0, NULL, 0), original, (uInt)original_size);
  z[m->zlib_size - 4] = (unsigned char)(adler >> 24);
  z[m->zlib_size - 3] = (unsigned char)(adler >> 16);
  z[m->zlib_size - 2] = (unsigned char)(adler >> 8);
  z[m->zlib_size - 1] = (unsigned char)adler;
  total_in += original_size;
  total_gzip += size;
  free(original);
  return 0;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* One round of a decoder over every member: seconds. */
static double round_of(int decoder, unsigned char *out, size_t capacity) {
  double start = now();
  size_t i;
  for (i = 0; i < count; ++i) {
    struct member *m = &members[i];
    size_t got = 0;
    int ok;
    if (decoder == 0) {
      ok = quillbyte_gunzip_v1(m->gzip, m->gzip_size, out, capacity, &got) == 0;
    } else if (decoder == 1) {
      uLongf length = (uLongf)capacity;
      ok = uncompress(out, &length, m->zlib, (uLong)m->zlib_size) == Z_OK;
      got = length;
    } else {
      z_stream z;
      memset(&z, 0, sizeof z);
      ok = inflateInit2(&z, 31) == Z_OK;
      z.next_in = m->gzip;
      z.avail_in = (uInt)m->gzip_size;
      z.next_out = out;
      z.avail_out = (uInt)capacity;
      ok = ok && inflate(&z, Z_FINISH) == Z_STREAM_END;
      got = z.total_out;
      inflateEnd(&z);
    }
    if (!ok || got != m->size) {
      fprintf(stderr, "inflate_bench: decoder %d failed on member %zu\n", decoder, i);
      exit(1);
    }
  }
  return now() - start;
}

int main(int argc, char **argv) {
  const char *folder = argc > 1 ? argv[1] : ".";
  int rounds = argc > 2 ? atoi(argv[2]) : 5, r, d;
  double best[3] = {1e30, 1e30, 1e30};
  static const char *const names[3] = {"quillbyte_gunzip_v1() (gzip, CRC-32)",
                                       "zlib uncompress() (zlib stream, Adler-32)",
                                       "zlib inflate() (gzip, CRC-32)"};
  size_t i, largest = 0;
  unsigned char *out;
  if (nftw(folder, add, 64, FTW_PHYS) != 0 || count == 0) {
    fprintf(stderr, "inflate_bench: no FILE.gz beside a FILE under %s\n", folder);
    return 1;
  }
  for (i = 0; i < count; ++i)
    if (members[i].size > largest) largest = members[i].size;
  out = malloc(largest + 1);
  /* A warm-up round each, then the rounds, the decoders side by side. */
  for (r = -1; r < rounds; ++r)
    for (d = 0; d < 3; ++d) {
      double t = round_of(d, out, largest + 1);
      if (r >= 0 && t < best[d]) best[d] = t;
    }
  printf("%zu files, %.1f MiB, as gzip members %.1f MiB; best of %d rounds\n", count,
         (double)total_in / 1048576.0, (double)total_gzip / 1048576.0, rounds);
  for (d = 0; d < 3; ++d)
    printf("%-42s %7.3f s %8.1f MiB/s\n", names[d], best[d],
           (double)total_in / 1048576.0 / best[d]);
  printf("speed of quillbyte_gunzip_v1() / uncompress(): %.2f (at least 0.5 wanted)\n",
         best[1] / best[0]);
  printf("speed of quillbyte_gunzip_v1() / inflate() of gzip: %.2f\n", best[2] / best[0]);
  return 0;
}
