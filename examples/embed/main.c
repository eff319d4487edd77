/* Prints the size and CRC-32 of the two files the build embedded and checks
   them: the picture chunk by chunk against the CRCs it carries and its
   address against the alignment asked for, the text against the zero byte
   after it. Exit code 0 when both are whole. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "logo_png.h"
#include "message_txt.h"

static unsigned long Crc32(const unsigned char* bytes, unsigned long count) {
  unsigned long crc = 0xFFFFFFFFul;
  unsigned long i;
  int bit;
  for (i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1ul)));
  }
  return (crc ^ 0xFFFFFFFFul) & 0xFFFFFFFFul;
}

static unsigned long Big32(const unsigned char* bytes) {
  return ((unsigned long)bytes[0] << 24) | ((unsigned long)bytes[1] << 16) |
         ((unsigned long)bytes[2] << 8) | (unsigned long)bytes[3];
}

/* Walks the PNG's chunks up to IEND, which must end the data. */
static int CheckPicture(const unsigned char* png, unsigned long size) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned long at = 8;
  int chunks = 0;
  if (size < 8 || memcmp(png, signature, 8) != 0) {
    printf("logo.png: no PNG signature\n");
    return 0;
  }
  while (size - at >= 12) {
    const unsigned long length = Big32(png + at);
    if (length > size - at - 12) {
      printf("logo.png: chunk %d runs past the end\n", chunks + 1);
      return 0;
    }
    if (Crc32(png + at + 4, length + 4) != Big32(png + at + 8 + length)) {
      printf("logo.png: chunk %.4s has a wrong CRC\n", (const char*)png + at + 4);
      return 0;
    }
    ++chunks;
    if (memcmp(png + at + 4, "IEND", 4) == 0) {
      at += 12 + length;
      if (at != size) {
        printf("logo.png: %lu bytes after the last chunk\n", size - at);
        return 0;
      }
      printf("logo.png: %lux%lu picture, %d chunks, every CRC right\n", Big32(png + 16),
             Big32(png + 20), chunks);
      return 1;
    }
    at += 12 + length;
  }
  printf("logo.png: no IEND chunk\n");
  return 0;
}

/* The text must end where its size says, with the zero byte after it. */
static int CheckText(const unsigned char* text, unsigned long size) {
  const char* first_line_end = strchr((const char*)text, '\n');
  if (text[size] != 0 || strlen((const char*)text) != size) {
    printf("message.txt: not %lu bytes followed by a zero\n", size);
    return 0;
  }
  printf("message.txt: \"%.*s\"\n",
         first_line_end ? (int)(first_line_end - (const char*)text) : (int)size,
         (const char*)text);
  return 1;
}

int main(void) {
  int whole;
  printf("logo.png: %lu bytes, CRC-32 %08lx\n", (unsigned long)logo_png_size,
         Crc32(logo_png, logo_png_size));
  printf("message.txt: %lu bytes, CRC-32 %08lx\n", (unsigned long)message_txt_size,
         Crc32(message_txt, message_txt_size));
  whole = CheckPicture(logo_png, logo_png_size);
  if ((uintptr_t)logo_png % 16 != 0) {
    printf("logo.png: not on a 16-byte boundary\n");
    whole = 0;
  }
  whole = CheckText(message_txt, message_txt_size) && whole;
  printf(whole ? "both files are whole\n" : "embedded data damaged\n");
  return whole ? 0 : 1;
}
