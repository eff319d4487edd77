/* libFuzzer target of the bundle headers' gzip decoder. Whatever the input,
   the decoder answers 0, -1 or -2 without touching memory outside the input
   and a heap block of exactly the output's room; what it decodes decodes
   again the same into a block of exactly its size and is refused with -2
   one byte short; and zlib, reading the same bytes as one gzip member,
   agrees with it: the same bytes when both decode, and no member that zlib
   decodes whole is refused as damaged. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "bundle_inflate.c"

#define ROOM (1u << 16)

/* zlib on the same bytes: 1 when it decodes one member that fills them. */
static int zlib_decodes(const uint8_t *data, size_t size, unsigned char *out, size_t *out_size,
                        const char **message) {
  z_stream z;
  int result;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, 16 + 15) != Z_OK) abort();
  z.next_in = (Bytef *)data;
  z.avail_in = (uInt)size;
  z.next_out = out;
  z.avail_out = ROOM;
  result = inflate(&z, Z_FINISH);
  *out_size = z.total_out;
  *message = z.msg;
  inflateEnd(&z);
  return result == Z_STREAM_END && z.avail_in == 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static unsigned char theirs[ROOM];
  unsigned char *out = (unsigned char *)malloc(ROOM), *again;
  size_t ours_size = 0, theirs_size = 0, again_size = 0;
  const char *message = NULL;
  int result = quillbyte_gunzip_v1(data, size, out, ROOM, &ours_size);
  int zlib_ok = zlib_decodes(data, size, theirs, &theirs_size, &message);
  if (result != 0 && result != -1 && result != -2) abort();
  if (result == 0) {
    if (ours_size > ROOM) abort();
    again = (unsigned char *)malloc(ours_size ? ours_size : 1);
    if (quillbyte_gunzip_v1(data, size, again, ours_size, &again_size) != 0 ||
        again_size != ours_size || memcmp(again, out, ours_size) != 0)
      abort();
    if (ours_size > 0 && quillbyte_gunzip_v1(data, size, again, ours_size - 1, &again_size) != -2)
      abort();
    free(again);
    /* zlib refuses more than 30 distance codes, which a member may declare. */
    if (zlib_ok ? theirs_size != ours_size || memcmp(theirs, out, ours_size) != 0
                : !message || strcmp(message, "too many length or distance symbols") != 0)
      abort();
  } else if (result == -1 && zlib_ok) {
    abort();
  }
  free(out);
  return 0;
}
