/* zlib against libdeflate on the same files, as one gzip member per file at
   one level: the seconds each takes for all files (best of three), the bytes
   each writes, and the most memory each needs for the largest file (zlib
   streams through a fixed state; libdeflate needs the whole file and its
   whole output in memory).
     compress_libs LEVEL FILE...   (file names also from standard input
     when none are given, one a line) */
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static unsigned char *ReadAll(const char *name, size_t *size) {
  FILE *in = fopen(name, "rb");
  unsigned char *bytes = NULL;
  long length;
  *size = 0;
  if (in == NULL) return NULL;
  if (fseek(in, 0, SEEK_END) == 0 && (length = ftell(in)) >= 0 && fseek(in, 0, SEEK_SET) == 0) {
    bytes = malloc((size_t)length + 1);
    if (bytes != NULL) *size = fread(bytes, 1, (size_t)length, in);
  }
  fclose(in);
  return bytes;
}

int main(int argc, char **argv) {
  int level, i, round;
  char line[4096];
  char **names = NULL;
  size_t count = 0, room = 0, k, largest = 0;
  unsigned char **files;
  size_t *sizes;
  unsigned char *out;
  size_t out_room;
  double best_zlib = 1e9, best_deflate = 1e9;
  unsigned long long zlib_bytes = 0, deflate_bytes = 0, raw_bytes = 0;
  if (argc < 2) return 2;
  level = atoi(argv[1]);
  for (i = 2; i < argc; ++i) {
    if (count == room) names = realloc(names, (room = room * 2 + 64) * sizeof *names);
    names[count++] = argv[i];
  }
  while (argc == 2 && fgets(line, sizeof line, stdin) != NULL) {
    line[strcspn(line, "\n")] = 0;
    if (count == room) names = realloc(names, (room = room * 2 + 64) * sizeof *names);
    names[count++] = strdup(line);
  }
  files = calloc(count, sizeof *files);
  sizes = calloc(count, sizeof *sizes);
  for (k = 0; k < count; ++k) {
    files[k] = ReadAll(names[k], &sizes[k]);
    raw_bytes += sizes[k];
    if (sizes[k] > largest) largest = sizes[k];
  }
  out_room = largest + largest / 100 + 1024;
  out = malloc(out_room);
  for (round = 0; round < 3; ++round) {
    double start = Now(), took;
    struct libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    unsigned long long total = 0;
    for (k = 0; k < count; ++k) {
      z_stream stream;
      memset(&stream, 0, sizeof stream);
      deflateInit2(&stream, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
      stream.next_in = files[k];
      stream.avail_in = (uInt)sizes[k];
      stream.next_out = out;
      stream.avail_out = (uInt)out_room;
      deflate(&stream, Z_FINISH);
      total += stream.total_out;
      deflateEnd(&stream);
    }
    took = Now() - start;
    if (took < best_zlib) best_zlib = took;
    zlib_bytes = total;
    start = Now();
    total = 0;
    for (k = 0; k < count; ++k) {
      total += libdeflate_gzip_compress(compressor, files[k], sizes[k], out, out_room);
    }
    took = Now() - start;
    if (took < best_deflate) best_deflate = took;
    deflate_bytes = total;
    libdeflate_free_compressor(compressor);
  }
  printf("files %lu, %llu bytes, level %d\n", (unsigned long)count, raw_bytes, level);
  printf("  zlib        %8.3f s  %12llu bytes  memory: a fixed state (about 256 KiB + 64 KiB)\n",
         best_zlib, zlib_bytes);
  printf("  libdeflate  %8.3f s  %12llu bytes  memory: the whole file and its output (%lu bytes for the largest)\n",
         best_deflate, deflate_bytes, (unsigned long)(2 * largest));
  printf("  libdeflate/zlib: time %.2f, size %.4f\n", best_deflate / best_zlib,
         (double)deflate_bytes / (double)zlib_bytes);
  return 0;
}
