/* A gzip member decoder for the files of a bundle: DEFLATE blocks (stored,
   fixed and dynamic Huffman codes), the member's header fields and its
   CRC-32 and size. A program reads its own compressed files with it and
   links no library. Damaged data is refused without reading outside the
   input or writing outside the caller's buffer.

   quillbyte_gunzip_v1(in, in_size, out, capacity, &out_size) decodes exactly
   one member that fills in[0, in_size) into out[0, capacity):
      0  success: *out_size holds the decoded size
     -1  damaged or truncated data, or bytes after the member
     -2  the decoded data does not fit in capacity
   Bytes of out past the decoded size are left as they were; on an error the
   contents of out are unspecified and *out_size is not set.

   It allocates nothing and keeps about 11 KiB of state on the stack (the
   code tables of one block, later the CRC-32 tables). It is one block of
   static functions, so any number of headers may include it. */
#ifndef QUILLBYTE_INFLATE_V1
#define QUILLBYTE_INFLATE_V1

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Functions a program may never call: no warning about them. */
#if defined(__GNUC__) || defined(__clang__)
#define QUILLBYTE_INFLATE_V1_FN_ static __attribute__((unused))
#else
#define QUILLBYTE_INFLATE_V1_FN_ static
#endif

/* The first-level lookup of each code reads this many bits at once; longer
   codes (rare) are decoded bit by bit from the counts. */
#define QUILLBYTE_INFLATE_V1_LITLEN_BITS_ 10
#define QUILLBYTE_INFLATE_V1_DIST_BITS_ 8

/* A lookup entry: bits 0-4 the code's length (0: not in the lookup, or no
   such code), 5-8 the extra bits that follow, 9-10 the kind, 16-31 the
   literal, base length or base distance. */
#define QUILLBYTE_INFLATE_V1_LITERAL_ 0u
#define QUILLBYTE_INFLATE_V1_BASE_ 1u
#define QUILLBYTE_INFLATE_V1_END_ 2u
#define QUILLBYTE_INFLATE_V1_INVALID_ 3u

/* What a table's symbols mean. */
#define QUILLBYTE_INFLATE_V1_LENGTHS_ 0 /* code lengths of the next two */
#define QUILLBYTE_INFLATE_V1_LITLEN_ 1
#define QUILLBYTE_INFLATE_V1_DIST_ 2

struct quillbyte_inflate_v1_code_ {
  uint16_t count[16];   /* codes of each length */
  uint16_t symbol[288]; /* symbols sorted by code */
  uint32_t *lookup;     /* 1 << bits entries */
  unsigned bits;
  int kind;
};

struct quillbyte_inflate_v1_state_ {
  union {
    struct {
      uint32_t litlen_lookup[1u << QUILLBYTE_INFLATE_V1_LITLEN_BITS_];
      uint32_t dist_lookup[1u << QUILLBYTE_INFLATE_V1_DIST_BITS_];
      struct quillbyte_inflate_v1_code_ litlen, dist;
      unsigned char lengths[288 + 32];
    } codes;
    uint32_t crc[8][256]; /* after the data is decoded */
  } u;
};

/* The lookup entry of a symbol. */
QUILLBYTE_INFLATE_V1_FN_ uint32_t quillbyte_inflate_v1_entry_(int kind, unsigned symbol,
                                                              unsigned length) {
  static const uint16_t length_base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const unsigned char length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const uint16_t dist_base[30] = {
      1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static const unsigned char dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  uint32_t kind_bits, value = 0, extra = 0;
  if (kind == QUILLBYTE_INFLATE_V1_LENGTHS_) {
    kind_bits = QUILLBYTE_INFLATE_V1_LITERAL_;
    value = symbol;
  } else if (kind == QUILLBYTE_INFLATE_V1_LITLEN_) {
    if (symbol < 256) {
      kind_bits = QUILLBYTE_INFLATE_V1_LITERAL_;
      value = symbol;
    } else if (symbol == 256) {
      kind_bits = QUILLBYTE_INFLATE_V1_END_;
    } else if (symbol < 286) {
      kind_bits = QUILLBYTE_INFLATE_V1_BASE_;
      value = length_base[symbol - 257];
      extra = length_extra[symbol - 257];
    } else {
      kind_bits = QUILLBYTE_INFLATE_V1_INVALID_;
    }
  } else if (symbol < 30) {
    kind_bits = QUILLBYTE_INFLATE_V1_BASE_;
    value = dist_base[symbol];
    extra = dist_extra[symbol];
  } else {
    kind_bits = QUILLBYTE_INFLATE_V1_INVALID_;
  }
  return value << 16 | kind_bits << 9 | extra << 5 | length;
}

/* Builds a canonical code from the lengths of its n symbols. An over-
   subscribed set is refused, and so is an incomplete one, except that a
   literal/length or distance code may have one code of one bit, and a
   distance code no code at all (a block of literals only). */
QUILLBYTE_INFLATE_V1_FN_ int quillbyte_inflate_v1_build_(struct quillbyte_inflate_v1_code_ *code,
                                                         const unsigned char *lengths, unsigned n) {
  uint16_t offset[16], next[16];
  unsigned length, symbol, total = 0;
  long left = 1;
  uint32_t size = (uint32_t)1 << code->bits;
  for (length = 0; length < 16; ++length) code->count[length] = 0;
  for (symbol = 0; symbol < n; ++symbol) ++code->count[lengths[symbol]];
  code->count[0] = 0;
  for (length = 1; length < 16; ++length) {
    left = left * 2 - code->count[length];
    if (left < 0) return -1;
    total += code->count[length];
  }
  if (left > 0 && !(code->kind != QUILLBYTE_INFLATE_V1_LENGTHS_ &&
                    (total == 1 ? code->count[1] == 1
                                : total == 0 && code->kind == QUILLBYTE_INFLATE_V1_DIST_)))
    return -1;
  offset[1] = 0;
  next[1] = 0;
  for (length = 1; length < 15; ++length) {
    offset[length + 1] = (uint16_t)(offset[length] + code->count[length]);
    next[length + 1] = (uint16_t)((next[length] + code->count[length]) << 1);
  }
  for (symbol = 0; symbol < size; ++symbol) code->lookup[symbol] = 0;
  for (symbol = 0; symbol < n; ++symbol) {
    length = lengths[symbol];
    if (length == 0) continue;
    code->symbol[offset[length]++] = (uint16_t)symbol;
    if (length <= code->bits) {
      /* Codes go most significant bit first into a stream read from the
         least significant bit: the lookup index is the code reversed. */
      unsigned bits = next[length], reversed = 0, i;
      uint32_t entry = quillbyte_inflate_v1_entry_(code->kind, symbol, length);
      for (i = 0; i < length; ++i, bits >>= 1) reversed = reversed << 1 | (bits & 1u);
      for (i = reversed; i < size; i += 1u << length) code->lookup[i] = entry;
    }
    ++next[length];
  }
  return 0;
}

/* Decodes a code longer than the lookup (or one that is not in the code) bit
   by bit from the lowest bits of buffer: its entry, or 0. */
QUILLBYTE_INFLATE_V1_FN_ uint32_t
quillbyte_inflate_v1_slow_(const struct quillbyte_inflate_v1_code_ *code, uint64_t buffer) {
  long value = 0, first = 0, index = 0;
  unsigned length;
  for (length = 1; length < 16; ++length) {
    long count = code->count[length];
    value |= (long)(buffer & 1u);
    buffer >>= 1;
    if (value - first < count)
      return quillbyte_inflate_v1_entry_(code->kind, code->symbol[index + value - first], length);
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return 0;
}

/* The CRC-32 of gzip (reflected, polynomial 0xedb88320) of n bytes, eight at
   a time through tables derived from the byte table when there are enough
   bytes to pay for them. */
QUILLBYTE_INFLATE_V1_FN_ uint32_t quillbyte_inflate_v1_crc32_(uint32_t (*tables)[256],
                                                              const unsigned char *p, size_t n) {
  static const uint32_t byte_table[256] = {
      0x00000000u, 0x77073096u, 0xee0e612cu, 0x990951bau, 0x076dc419u, 0x706af48fu, 0xe963a535u,
      0x9e6495a3u, 0x0edb8832u, 0x79dcb8a4u, 0xe0d5e91eu, 0x97d2d988u, 0x09b64c2bu, 0x7eb17cbdu,
      0xe7b82d07u, 0x90bf1d91u, 0x1db71064u, 0x6ab020f2u, 0xf3b97148u, 0x84be41deu, 0x1adad47du,
      0x6ddde4ebu, 0xf4d4b551u, 0x83d385c7u, 0x136c9856u, 0x646ba8c0u, 0xfd62f97au, 0x8a65c9ecu,
      0x14015c4fu, 0x63066cd9u, 0xfa0f3d63u, 0x8d080df5u, 0x3b6e20c8u, 0x4c69105eu, 0xd56041e4u,
      0xa2677172u, 0x3c03e4d1u, 0x4b04d447u, 0xd20d85fdu, 0xa50ab56bu, 0x35b5a8fau, 0x42b2986cu,
      0xdbbbc9d6u, 0xacbcf940u, 0x32d86ce3u, 0x45df5c75u, 0xdcd60dcfu, 0xabd13d59u, 0x26d930acu,
      0x51de003au, 0xc8d75180u, 0xbfd06116u, 0x21b4f4b5u, 0x56b3c423u, 0xcfba9599u, 0xb8bda50fu,
      0x2802b89eu, 0x5f058808u, 0xc60cd9b2u, 0xb10be924u, 0x2f6f7c87u, 0x58684c11u, 0xc1611dabu,
      0xb6662d3du, 0x76dc4190u, 0x01db7106u, 0x98d220bcu, 0xefd5102au, 0x71b18589u, 0x06b6b51fu,
      0x9fbfe4a5u, 0xe8b8d433u, 0x7807c9a2u, 0x0f00f934u, 0x9609a88eu, 0xe10e9818u, 0x7f6a0dbbu,
      0x086d3d2du, 0x91646c97u, 0xe6635c01u, 0x6b6b51f4u, 0x1c6c6162u, 0x856530d8u, 0xf262004eu,
      0x6c0695edu, 0x1b01a57bu, 0x8208f4c1u, 0xf50fc457u, 0x65b0d9c6u, 0x12b7e950u, 0x8bbeb8eau,
      0xfcb9887cu, 0x62dd1ddfu, 0x15da2d49u, 0x8cd37cf3u, 0xfbd44c65u, 0x4db26158u, 0x3ab551ceu,
      0xa3bc0074u, 0xd4bb30e2u, 0x4adfa541u, 0x3dd895d7u, 0xa4d1c46du, 0xd3d6f4fbu, 0x4369e96au,
      0x346ed9fcu, 0xad678846u, 0xda60b8d0u, 0x44042d73u, 0x33031de5u, 0xaa0a4c5fu, 0xdd0d7cc9u,
      0x5005713cu, 0x270241aau, 0xbe0b1010u, 0xc90c2086u, 0x5768b525u, 0x206f85b3u, 0xb966d409u,
      0xce61e49fu, 0x5edef90eu, 0x29d9c998u, 0xb0d09822u, 0xc7d7a8b4u, 0x59b33d17u, 0x2eb40d81u,
      0xb7bd5c3bu, 0xc0ba6cadu, 0xedb88320u, 0x9abfb3b6u, 0x03b6e20cu, 0x74b1d29au, 0xead54739u,
      0x9dd277afu, 0x04db2615u, 0x73dc1683u, 0xe3630b12u, 0x94643b84u, 0x0d6d6a3eu, 0x7a6a5aa8u,
      0xe40ecf0bu, 0x9309ff9du, 0x0a00ae27u, 0x7d079eb1u, 0xf00f9344u, 0x8708a3d2u, 0x1e01f268u,
      0x6906c2feu, 0xf762575du, 0x806567cbu, 0x196c3671u, 0x6e6b06e7u, 0xfed41b76u, 0x89d32be0u,
      0x10da7a5au, 0x67dd4accu, 0xf9b9df6fu, 0x8ebeeff9u, 0x17b7be43u, 0x60b08ed5u, 0xd6d6a3e8u,
      0xa1d1937eu, 0x38d8c2c4u, 0x4fdff252u, 0xd1bb67f1u, 0xa6bc5767u, 0x3fb506ddu, 0x48b2364bu,
      0xd80d2bdau, 0xaf0a1b4cu, 0x36034af6u, 0x41047a60u, 0xdf60efc3u, 0xa867df55u, 0x316e8eefu,
      0x4669be79u, 0xcb61b38cu, 0xbc66831au, 0x256fd2a0u, 0x5268e236u, 0xcc0c7795u, 0xbb0b4703u,
      0x220216b9u, 0x5505262fu, 0xc5ba3bbeu, 0xb2bd0b28u, 0x2bb45a92u, 0x5cb36a04u, 0xc2d7ffa7u,
      0xb5d0cf31u, 0x2cd99e8bu, 0x5bdeae1du, 0x9b64c2b0u, 0xec63f226u, 0x756aa39cu, 0x026d930au,
      0x9c0906a9u, 0xeb0e363fu, 0x72076785u, 0x05005713u, 0x95bf4a82u, 0xe2b87a14u, 0x7bb12baeu,
      0x0cb61b38u, 0x92d28e9bu, 0xe5d5be0du, 0x7cdcefb7u, 0x0bdbdf21u, 0x86d3d2d4u, 0xf1d4e242u,
      0x68ddb3f8u, 0x1fda836eu, 0x81be16cdu, 0xf6b9265bu, 0x6fb077e1u, 0x18b74777u, 0x88085ae6u,
      0xff0f6a70u, 0x66063bcau, 0x11010b5cu, 0x8f659effu, 0xf862ae69u, 0x616bffd3u, 0x166ccf45u,
      0xa00ae278u, 0xd70dd2eeu, 0x4e048354u, 0x3903b3c2u, 0xa7672661u, 0xd06016f7u, 0x4969474du,
      0x3e6e77dbu, 0xaed16a4au, 0xd9d65adcu, 0x40df0b66u, 0x37d83bf0u, 0xa9bcae53u, 0xdebb9ec5u,
      0x47b2cf7fu, 0x30b5ffe9u, 0xbdbdf21cu, 0xcabac28au, 0x53b39330u, 0x24b4a3a6u, 0xbad03605u,
      0xcdd70693u, 0x54de5729u, 0x23d967bfu, 0xb3667a2eu, 0xc4614ab8u, 0x5d681b02u, 0x2a6f2b94u,
      0xb40bbe37u, 0xc30c8ea1u, 0x5a05df1bu, 0x2d02ef8du,
  };
  uint32_t crc = 0xffffffffu;
  if (tables && n >= 4096) {
    unsigned i, k;
    for (i = 0; i < 256; ++i) tables[0][i] = byte_table[i];
    for (k = 1; k < 8; ++k)
      for (i = 0; i < 256; ++i)
        tables[k][i] = tables[k - 1][i] >> 8 ^ byte_table[tables[k - 1][i] & 0xffu];
    for (; n >= 8; p += 8, n -= 8) {
      uint32_t low = crc ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                            (uint32_t)p[3] << 24);
      uint32_t high =
          (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
      crc = tables[7][low & 0xffu] ^ tables[6][low >> 8 & 0xffu] ^ tables[5][low >> 16 & 0xffu] ^
            tables[4][low >> 24] ^ tables[3][high & 0xffu] ^ tables[2][high >> 8 & 0xffu] ^
            tables[1][high >> 16 & 0xffu] ^ tables[0][high >> 24];
    }
  }
  for (; n > 0; ++p, --n) crc = crc >> 8 ^ byte_table[(crc ^ *p) & 0xffu];
  return crc ^ 0xffffffffu;
}

/* The little-endian word of four bytes. */
QUILLBYTE_INFLATE_V1_FN_ uint32_t quillbyte_inflate_v1_word_(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Decodes the DEFLATE blocks at in[*at, in_size) into out and leaves *at at
   the first byte after the last block. 0, -1 or -2 as the call below. */
QUILLBYTE_INFLATE_V1_FN_ int quillbyte_inflate_v1_blocks_(struct quillbyte_inflate_v1_state_ *s,
                                                          const unsigned char *in, size_t in_size,
                                                          size_t *at, unsigned char *out,
                                                          size_t capacity, size_t *out_size) {
  static const unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
  const unsigned char *ip = in + *at, *const end = in + in_size;
  uint64_t buffer = 0; /* bits not yet used, the next one lowest */
  unsigned count = 0;  /* how many; the bits above them are undefined */
  size_t op = 0;
  int last = 0, fixed_built = 0;
  struct quillbyte_inflate_v1_code_ *const litlen = &s->u.codes.litlen;
  struct quillbyte_inflate_v1_code_ *const dist = &s->u.codes.dist;
  unsigned char *const lengths = s->u.codes.lengths;
  litlen->lookup = s->u.codes.litlen_lookup;
  litlen->bits = QUILLBYTE_INFLATE_V1_LITLEN_BITS_;
  dist->lookup = s->u.codes.dist_lookup;
  dist->bits = QUILLBYTE_INFLATE_V1_DIST_BITS_;

/* At least 56 bits in the buffer, or all that the input has left: enough for
   a length, its distance and their extra bits. Eight bytes are loaded at
   once where there are eight; the bytes past those counted are loaded again,
   to the same place, next time. */
#define QUILLBYTE_INFLATE_V1_REFILL_()                                                   \
  do {                                                                                   \
    if (end - ip >= 8) {                                                                 \
      buffer |= ((uint64_t)ip[0] | (uint64_t)ip[1] << 8 | (uint64_t)ip[2] << 16 |        \
                 (uint64_t)ip[3] << 24 | (uint64_t)ip[4] << 32 | (uint64_t)ip[5] << 40 | \
                 (uint64_t)ip[6] << 48 | (uint64_t)ip[7] << 56)                          \
                << count;                                                                \
      ip += (63 - count) >> 3;                                                           \
      count |= 56;                                                                       \
    } else {                                                                             \
      while (count <= 56 && ip < end) {                                                  \
        buffer |= (uint64_t)*ip++ << count;                                              \
        count += 8;                                                                      \
      }                                                                                  \
    }                                                                                    \
  } while (0)
/* The next n bits (n < 32) as a number, refused when the input ends first. */
#define QUILLBYTE_INFLATE_V1_TAKE_(n, value)                    \
  do {                                                          \
    if ((n) > count) return -1;                                 \
    (value) = (unsigned)(buffer & (((uint64_t)1 << (n)) - 1u)); \
    buffer >>= (n);                                             \
    count -= (n);                                               \
  } while (0)
/* The next symbol's entry in code c, refused when it is no code of c or the
   input ends first. */
#define QUILLBYTE_INFLATE_V1_DECODE_(c, entry)                                 \
  do {                                                                         \
    (entry) = (c)->lookup[buffer & (((uint64_t)1 << (c)->bits) - 1u)];         \
    if (((entry)&31u) == 0) (entry) = quillbyte_inflate_v1_slow_((c), buffer); \
    if (((entry)&31u) == 0 || ((entry)&31u) > count) return -1;                \
    buffer >>= (entry)&31u;                                                    \
    count -= (entry)&31u;                                                      \
  } while (0)
/* Back to whole bytes: the bits left of a byte are dropped, the whole bytes
   still in the buffer returned to the input. */
#define QUILLBYTE_INFLATE_V1_ALIGN_() \
  do {                                \
    ip -= count >> 3;                 \
    buffer = 0;                       \
    count = 0;                        \
  } while (0)

  while (!last) {
    unsigned type, value;
    QUILLBYTE_INFLATE_V1_REFILL_();
    QUILLBYTE_INFLATE_V1_TAKE_(1u, value);
    last = (int)value;
    QUILLBYTE_INFLATE_V1_TAKE_(2u, type);
    if (type == 0) {
      size_t size;
      QUILLBYTE_INFLATE_V1_ALIGN_();
      if (end - ip < 4) return -1;
      size = (size_t)ip[0] | (size_t)ip[1] << 8;
      if (((size_t)ip[2] | (size_t)ip[3] << 8) != (~size & 0xffffu)) return -1;
      ip += 4;
      if ((size_t)(end - ip) < size) return -1;
      if (capacity - op < size) return -2;
      if (size > 0) memcpy(out + op, ip, size);
      ip += size;
      op += size;
      continue;
    }
    if (type == 3) return -1;
    if (type == 1) {
      if (!fixed_built) {
        unsigned i;
        for (i = 0; i < 144; ++i) lengths[i] = 8;
        for (; i < 256; ++i) lengths[i] = 9;
        for (; i < 280; ++i) lengths[i] = 7;
        for (; i < 288; ++i) lengths[i] = 8;
        for (; i < 288 + 32; ++i) lengths[i] = 5;
        litlen->kind = QUILLBYTE_INFLATE_V1_LITLEN_;
        dist->kind = QUILLBYTE_INFLATE_V1_DIST_;
        if (quillbyte_inflate_v1_build_(litlen, lengths, 288) != 0 ||
            quillbyte_inflate_v1_build_(dist, lengths + 288, 32) != 0)
          return -1;
        fixed_built = 1;
      }
    } else {
      unsigned literals, distances, length_codes, i, n;
      QUILLBYTE_INFLATE_V1_TAKE_(5u, literals);
      QUILLBYTE_INFLATE_V1_TAKE_(5u, distances);
      QUILLBYTE_INFLATE_V1_TAKE_(4u, length_codes);
      literals += 257;
      distances += 1;
      length_codes += 4;
      for (i = 0; i < 19; ++i) lengths[order[i]] = 0;
      for (i = 0; i < length_codes; ++i) {
        QUILLBYTE_INFLATE_V1_REFILL_();
        QUILLBYTE_INFLATE_V1_TAKE_(3u, lengths[order[i]]);
      }
      /* The code of the code lengths, in the literal/length code's place. */
      litlen->kind = QUILLBYTE_INFLATE_V1_LENGTHS_;
      fixed_built = 0;
      if (quillbyte_inflate_v1_build_(litlen, lengths, 19) != 0) return -1;
      n = literals + distances;
      for (i = 0; i < n;) {
        uint32_t entry;
        unsigned symbol, repeat, fill = 0;
        QUILLBYTE_INFLATE_V1_REFILL_();
        QUILLBYTE_INFLATE_V1_DECODE_(litlen, entry);
        symbol = entry >> 16;
        if (symbol < 16) {
          lengths[i++] = (unsigned char)symbol;
          continue;
        }
        if (symbol == 16) {
          if (i == 0) return -1;
          fill = lengths[i - 1];
          QUILLBYTE_INFLATE_V1_TAKE_(2u, repeat);
          repeat += 3;
        } else if (symbol == 17) {
          QUILLBYTE_INFLATE_V1_TAKE_(3u, repeat);
          repeat += 3;
        } else {
          QUILLBYTE_INFLATE_V1_TAKE_(7u, repeat);
          repeat += 11;
        }
        if (repeat > n - i) return -1;
        while (repeat-- > 0) lengths[i++] = (unsigned char)fill;
      }
      if (lengths[256] == 0) return -1; /* no end of block */
      litlen->kind = QUILLBYTE_INFLATE_V1_LITLEN_;
      dist->kind = QUILLBYTE_INFLATE_V1_DIST_;
      if (quillbyte_inflate_v1_build_(litlen, lengths, literals) != 0 ||
          quillbyte_inflate_v1_build_(dist, lengths + literals, distances) != 0)
        return -1;
    }

    /* The symbols of a Huffman-coded block. */
    for (;;) {
      uint32_t entry;
      size_t length, distance;
      unsigned extra;
      QUILLBYTE_INFLATE_V1_REFILL_();
      QUILLBYTE_INFLATE_V1_DECODE_(litlen, entry);
      if ((entry >> 9 & 3u) == QUILLBYTE_INFLATE_V1_LITERAL_) {
        if (op == capacity) return -2;
        out[op++] = (unsigned char)(entry >> 16);
        continue;
      }
      if ((entry >> 9 & 3u) == QUILLBYTE_INFLATE_V1_END_) break;
      if ((entry >> 9 & 3u) == QUILLBYTE_INFLATE_V1_INVALID_) return -1;
      QUILLBYTE_INFLATE_V1_TAKE_(entry >> 5 & 15u, extra);
      length = (entry >> 16) + extra;
      QUILLBYTE_INFLATE_V1_DECODE_(dist, entry);
      if ((entry >> 9 & 3u) == QUILLBYTE_INFLATE_V1_INVALID_) return -1;
      QUILLBYTE_INFLATE_V1_TAKE_(entry >> 5 & 15u, extra);
      distance = (entry >> 16) + extra;
      if (distance > op) return -1;
      if (capacity - op < length) return -2;
      {
        unsigned char *to = out + op;
        const unsigned char *from = to - distance;
        op += length;
        if (distance >= 8) {
          /* Eight bytes at a time never read bytes not yet written. */
          for (; length >= 8; length -= 8, to += 8, from += 8) memcpy(to, from, 8);
          while (length-- > 0) *to++ = *from++;
        } else if (distance == 1) {
          memset(to, *from, length);
        } else {
          while (length-- > 0) *to++ = *from++;
        }
      }
    }
  }
  QUILLBYTE_INFLATE_V1_ALIGN_();
#undef QUILLBYTE_INFLATE_V1_REFILL_
#undef QUILLBYTE_INFLATE_V1_TAKE_
#undef QUILLBYTE_INFLATE_V1_DECODE_
#undef QUILLBYTE_INFLATE_V1_ALIGN_
  *at = (size_t)(ip - in);
  *out_size = op;
  return 0;
}

/* Decodes the one gzip member that fills in[0, in_size) into out. */
QUILLBYTE_INFLATE_V1_FN_ int quillbyte_gunzip_v1(const unsigned char *in, size_t in_size,
                                                 unsigned char *out, size_t capacity,
                                                 size_t *out_size) {
  struct quillbyte_inflate_v1_state_ state;
  size_t at = 10, size = 0;
  unsigned flags;
  int result;
  if (!in || in_size < 18 || in[0] != 0x1f || in[1] != 0x8b || in[2] != 8) return -1;
  flags = in[3];
  if (flags & 0xe0u) return -1; /* reserved */
  if (flags & 4u) {             /* extra fields */
    size_t extra;
    if (in_size - at < 2) return -1;
    extra = (size_t)in[at] | (size_t)in[at + 1] << 8;
    at += 2;
    if (in_size - at < extra) return -1;
    at += extra;
  }
  if (flags & 8u) { /* file name */
    while (at < in_size && in[at] != 0) ++at;
    if (at++ == in_size) return -1;
  }
  if (flags & 16u) { /* comment */
    while (at < in_size && in[at] != 0) ++at;
    if (at++ == in_size) return -1;
  }
  if (flags & 2u) { /* the header's own CRC-32, its low half */
    if (in_size - at < 2) return -1;
    if ((quillbyte_inflate_v1_crc32_(NULL, in, at) & 0xffffu) !=
        ((unsigned)in[at] | (unsigned)in[at + 1] << 8))
      return -1;
    at += 2;
  }
  if (!out) capacity = 0;
  result = quillbyte_inflate_v1_blocks_(&state, in, in_size, &at, out, capacity, &size);
  if (result != 0) return result;
  if (in_size - at != 8) return -1; /* no trailer, or bytes after it */
  if (quillbyte_inflate_v1_crc32_(state.u.crc, out, size) != quillbyte_inflate_v1_word_(in + at) ||
      (uint32_t)(size & 0xffffffffu) != quillbyte_inflate_v1_word_(in + at + 4))
    return -1;
  *out_size = size;
  return 0;
}

#endif /* QUILLBYTE_INFLATE_V1 */
