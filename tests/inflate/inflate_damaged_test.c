/* The bundle headers' gzip decoder on members built bit by bit: each damaged
   one refused with -1 (or -2 when only the room is short), each sound one
   decoded to its bytes. Input and output live in heap blocks of exactly their
   size, so that the address sanitizer this test is built with catches any
   read or write outside them. zlib computes the CRC-32 of the trailers and
   compresses the reference members. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "bundle_inflate.c"

/* A DEFLATE stream being written, least significant bit first. */
struct bits {
  unsigned char data[16384];
  size_t at; /* bits written */
};

static void put(struct bits *w, unsigned value, unsigned n) {
  unsigned i;
  for (i = 0; i < n; ++i, ++w->at)
    if (value >> i & 1u) w->data[w->at >> 3] |= (unsigned char)(1u << (w->at & 7));
}

/* A Huffman code goes out from its most significant bit. */
static void put_code(struct bits *w, unsigned code, unsigned length) {
  while (length-- > 0) put(w, code >> length & 1u, 1);
}

/* The canonical codes of n lengths. */
static void canonical(const unsigned char *lengths, unsigned n, unsigned *codes) {
  unsigned count[16] = {0}, next[16], code = 0, i;
  for (i = 0; i < n; ++i) ++count[lengths[i]];
  count[0] = 0;
  for (i = 1; i < 16; ++i) next[i] = code = (code + count[i - 1]) << 1;
  for (i = 0; i < n; ++i) codes[i] = lengths[i] ? next[lengths[i]]++ : 0;
}

/* The fixed code's literal/length symbols. */
static void put_fixed(struct bits *w, unsigned symbol) {
  static unsigned char lengths[288];
  static unsigned codes[288];
  unsigned i;
  if (!lengths[0]) {
    for (i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    canonical(lengths, 288, codes);
  }
  put_code(w, codes[symbol], lengths[symbol]);
}

/* A dynamic block's header: its code-length code (19 lengths in symbol
   order), then the code-length symbols given as pairs of symbol and extra
   bits, ending with -1. The codes' lengths are the caller's business. */
static void put_dynamic_header(struct bits *w, int last, unsigned literals, unsigned distances,
                               const unsigned char *length_lengths, const int *sequence) {
  static const unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
  unsigned codes[19], i, n = 19;
  canonical(length_lengths, 19, codes);
  while (n > 4 && length_lengths[order[n - 1]] == 0) --n;
  put(w, (unsigned)last, 1);
  put(w, 2, 2);
  put(w, literals - 257, 5);
  put(w, distances - 1, 5);
  put(w, n - 4, 4);
  for (i = 0; i < n; ++i) put(w, length_lengths[order[i]], 3);
  for (; *sequence >= 0; sequence += 2) {
    put_code(w, codes[*sequence], length_lengths[*sequence]);
    if (*sequence == 16) put(w, (unsigned)sequence[1], 2);
    if (*sequence == 17) put(w, (unsigned)sequence[1], 3);
    if (*sequence == 18) put(w, (unsigned)sequence[1], 7);
  }
}

/* The header's code-length sequence for lengths as they are, every length
   a symbol of its own. */
static int *plain_sequence(const unsigned char *lengths, unsigned n) {
  static int sequence[2 * 320 + 1];
  unsigned i;
  for (i = 0; i < n; ++i) {
    sequence[2 * i] = lengths[i];
    sequence[2 * i + 1] = 0;
  }
  sequence[2 * n] = -1;
  return sequence;
}

/* Every code-length symbol 0-15 four bits long: a complete code. */
static const unsigned char four_bits[19] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                            4, 4, 4, 4, 4, 4, 0, 0, 0};

/* A member being built. */
struct member {
  unsigned char data[40000];
  size_t size;
};

static void member_header(struct member *m, unsigned flags) {
  static const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
  memcpy(m->data, header, 10);
  m->data[3] = (unsigned char)flags;
  m->size = 10;
}

static void member_bytes(struct member *m, const void *bytes, size_t n) {
  memcpy(m->data + m->size, bytes, n);
  m->size += n;
}

static void member_word(struct member *m, unsigned long word) {
  unsigned char bytes[4];
  bytes[0] = (unsigned char)word;
  bytes[1] = (unsigned char)(word >> 8);
  bytes[2] = (unsigned char)(word >> 16);
  bytes[3] = (unsigned char)(word >> 24);
  member_bytes(m, bytes, 4);
}

/* The DEFLATE stream and the trailer of the bytes it holds. */
static void member_finish(struct member *m, const struct bits *w, const void *original,
                          size_t size) {
  member_bytes(m, w->data, (w->at + 7) / 8);
  member_word(m, crc32(0, (const Bytef *)original, (uInt)size));
  member_word(m, (unsigned long)size);
}

/* The text the reference members hold: matches near and far. */
static unsigned char text[6000];

static void make_text(void) {
  size_t i;
  unsigned seed = 12345;
  for (i = 0; i < sizeof text; ++i) {
    seed = seed * 1103515245u + 12345u;
    text[i] = i > 300 && (seed >> 16) % 4 ? text[i - 1 - (seed >> 8) % 300]
                                          : "abcdefgh <>\n"[(seed >> 20) % 12];
  }
}

/* text compressed by zlib as a raw stream at a level and strategy. */
static size_t deflate_text(unsigned char *out, size_t room, int level, int strategy) {
  z_stream z;
  size_t size;
  memset(&z, 0, sizeof z);
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) abort();
  z.next_in = text;
  z.avail_in = sizeof text;
  z.next_out = out;
  z.avail_out = (uInt)room;
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  size = z.total_out;
  deflateEnd(&z);
  return size;
}

/* The three references: stored, fixed and dynamic blocks. */
enum { STORED, FIXED, DYNAMIC };

static void reference(struct member *m, int kind) {
  struct bits w;
  memset(&w, 0, sizeof w);
  member_header(m, 0);
  w.at = 8 * deflate_text(w.data, sizeof w.data, kind == STORED ? 0 : 9,
                          kind == FIXED ? Z_FIXED : Z_DEFAULT_STRATEGY);
  member_finish(m, &w, text, sizeof text);
}

/* Cases. Each builds its member into m and names the bytes it should decode
   to (expected, size; NULL when it must be refused). */
struct outcome {
  const unsigned char *expected;
  size_t size;
  size_t capacity; /* of the output; the expected size when 0 */
  int result;
};

static int failures;

/* Whether a member that decodes to size bytes leaves the rest of a larger
   buffer as it was. */
static int tail_kept(const unsigned char *in, size_t in_size, size_t size) {
  enum { SPARE = 64 };
  unsigned char *out = (unsigned char *)malloc(size + SPARE);
  size_t got = 0, i;
  int kept;
  memset(out, 0xa5, size + SPARE);
  kept = quillbyte_gunzip_v1(in, in_size, out, size + SPARE, &got) == 0 && got == size;
  for (i = size; kept && i < size + SPARE; ++i) kept = out[i] == 0xa5;
  free(out);
  return kept;
}

static void check(const char *name, const struct member *m, struct outcome want) {
  unsigned char *in = (unsigned char *)malloc(m->size ? m->size : 1);
  size_t capacity = want.capacity ? want.capacity : want.size;
  unsigned char *out = (unsigned char *)malloc(capacity ? capacity : 1);
  size_t got = (size_t)-1;
  int result;
  memcpy(in, m->data, m->size);
  result = quillbyte_gunzip_v1(in, m->size, capacity ? out : NULL, capacity, &got);
  if (result != want.result) {
    fprintf(stderr, "FAIL %s: returned %d, expected %d\n", name, result, want.result);
    ++failures;
  } else if (result == 0 && (got != want.size || memcmp(out, want.expected, got) != 0)) {
    fprintf(stderr, "FAIL %s: decoded %zu bytes, expected these %zu bytes\n", name, got, want.size);
    ++failures;
  } else if (result != 0 && got != (size_t)-1) {
    fprintf(stderr, "FAIL %s: set the size although it failed\n", name);
    ++failures;
  } else if (result == 0 && !tail_kept(in, m->size, got)) {
    fprintf(stderr, "FAIL %s: changed the buffer past the decoded bytes\n", name);
    ++failures;
  } else {
    printf("ok   %s\n", name);
  }
  free(in);
  free(out);
}

static struct outcome refused(void) {
  struct outcome o = {(const unsigned char *)"", 0, 2 * sizeof text, -1};
  return o;
}

static struct outcome decodes(const void *expected, size_t size) {
  struct outcome o = {NULL, 0, 0, 0};
  o.expected = (const unsigned char *)expected;
  o.size = size;
  return o;
}

/* The references themselves, whole, cut short, changed or extended. */
static void reference_cases(void) {
  static const char *const kinds[3] = {"stored", "fixed", "dynamic"};
  char name[128];
  int kind;
  for (kind = STORED; kind <= DYNAMIC; ++kind) {
    struct member m, changed;
    struct outcome short_room = decodes(text, sizeof text);
    size_t cuts[8], i;
    reference(&m, kind);
    sprintf(name, "%s reference", kinds[kind]);
    check(name, &m, decodes(text, sizeof text));
    short_room.capacity = sizeof text - 1;
    short_room.result = -2;
    sprintf(name, "%s, room one byte short", kinds[kind]);
    check(name, &m, short_room);
    /* Cut in the header, in the data, in and before the trailer. */
    cuts[0] = 0, cuts[1] = 1, cuts[2] = 9, cuts[3] = 12, cuts[4] = m.size / 2;
    cuts[5] = m.size - 9, cuts[6] = m.size - 8, cuts[7] = m.size - 1;
    for (i = 0; i < 8; ++i) {
      changed = m;
      changed.size = cuts[i];
      sprintf(name, "%s cut to %zu of %zu bytes", kinds[kind], cuts[i], m.size);
      check(name, &changed, refused());
    }
    changed = m;
    changed.data[m.size - 8] ^= 1;
    sprintf(name, "%s, wrong CRC-32", kinds[kind]);
    check(name, &changed, refused());
    changed = m;
    changed.data[m.size - 4] ^= 1;
    sprintf(name, "%s, wrong size", kinds[kind]);
    check(name, &changed, refused());
    changed = m;
    changed.data[changed.size++] = 0;
    sprintf(name, "%s, a byte after the member", kinds[kind]);
    check(name, &changed, refused());
    changed = m;
    member_bytes(&changed, m.data, m.size);
    sprintf(name, "%s, a second member", kinds[kind]);
    check(name, &changed, refused());
  }
}

/* The gzip header's fields. */
static void header_cases(void) {
  static const struct {
    const char *name;
    unsigned offset; /* of a byte changed in the stored reference */
    unsigned value;
  } changes[] = {
      {"first magic byte", 0, 0x1e},
      {"second magic byte", 1, 0x8c},
      {"method 7", 2, 7},
      {"reserved flag 0x20", 3, 0x20},
      {"reserved flag 0x40", 3, 0x40},
      {"reserved flag 0x80", 3, 0x80},
  };
  static const char stored_hello[] = "\1\5\0\372\377hello";
  struct member m, reference_member;
  struct bits none;
  size_t i;
  unsigned long crc;
  reference(&reference_member, STORED);
  for (i = 0; i < sizeof changes / sizeof changes[0]; ++i) {
    m = reference_member;
    m.data[changes[i].offset] = (unsigned char)changes[i].value;
    check(changes[i].name, &m, refused());
  }
  memset(&none, 0, sizeof none);
  /* Every optional field, and the header's own CRC-32 over them. */
  member_header(&m, 2 | 4 | 8 | 16);
  member_bytes(&m, "\3\0xyz", 5);
  member_bytes(&m, "name.txt", 9);
  member_bytes(&m, "a comment", 10);
  crc = crc32(0, m.data, (uInt)m.size);
  m.data[m.size++] = (unsigned char)crc;
  m.data[m.size++] = (unsigned char)(crc >> 8);
  member_bytes(&m, stored_hello, 10);
  member_finish(&m, &none, "hello", 5);
  check("extra field, name, comment and header CRC", &m, decodes("hello", 5));
  m.data[10 + 5 + 9 + 10] ^= 1;
  check("wrong header CRC", &m, refused());
  /* Fields that run past the end. */
  member_header(&m, 4);
  member_bytes(&m, "\377\0", 2);
  member_bytes(&m, stored_hello, 10);
  member_finish(&m, &none, "hello", 5);
  check("extra field longer than the member", &m, refused());
  member_header(&m, 8);
  member_bytes(&m, "name-without-end", 16);
  check("name without its zero", &m, refused());
  member_header(&m, 16);
  member_bytes(&m, "comment-without-end", 19);
  check("comment without its zero", &m, refused());
}

/* Blocks built bit by bit. */
static void block_cases(void) {
  struct member m;
  struct bits w;
  unsigned char lengths[320];
  int sequence[3];

#define BEGIN() (memset(&w, 0, sizeof w), member_header(&m, 0))
#define END(original, size) member_finish(&m, &w, original, size)

  BEGIN();
  put(&w, 1, 1);
  put(&w, 3, 2);
  END("", 0);
  check("block type 3", &m, refused());

  BEGIN();
  put(&w, 1, 1);
  put(&w, 0, 2);
  w.at = 8;
  put(&w, 5, 16);
  put(&w, 0xfffb, 16);
  memcpy(w.data + 5, "hello", 5);
  w.at += 40;
  END("hello", 5);
  check("stored block whose length and its complement differ", &m, refused());

  BEGIN();
  put(&w, 1, 1);
  put(&w, 0, 2);
  w.at = 8;
  put(&w, 200, 16);
  put(&w, 0xffff ^ 200, 16);
  memcpy(w.data + 5, "hello", 5);
  w.at += 40;
  END("hello", 5);
  check("stored block longer than the member", &m, refused());

  BEGIN(); /* two blocks, the first one empty and stored, then fixed */
  put(&w, 0, 1);
  put(&w, 0, 2);
  w.at = 8;
  put(&w, 0, 16);
  put(&w, 0xffff, 16);
  put(&w, 1, 1);
  put(&w, 1, 2);
  put_fixed(&w, 'a');
  put_fixed(&w, 258); /* length 4 */
  put(&w, 0, 5);      /* distance 1 */
  put_fixed(&w, 256);
  END("aaaaa", 5);
  check("empty stored block, then a fixed block with a match", &m, decodes("aaaaa", 5));

  BEGIN();
  put(&w, 1, 1);
  put(&w, 1, 2);
  put_fixed(&w, 257);
  put(&w, 0, 5);
  put_fixed(&w, 256);
  END("", 0);
  check("match before any byte", &m, refused());

  BEGIN();
  put(&w, 1, 1);
  put(&w, 1, 2);
  put_fixed(&w, 'a');
  put_fixed(&w, 'b');
  put_fixed(&w, 257);
  put_code(&w, 2, 5); /* distance 3 */
  put_fixed(&w, 256);
  END("ababa", 5);
  check("match from one byte before the start", &m, refused());

  BEGIN();
  put(&w, 1, 1);
  put(&w, 1, 2);
  put_fixed(&w, 'a');
  put_fixed(&w, 'b');
  put_fixed(&w, 257);
  put_code(&w, 1, 5); /* distance 2 */
  put_fixed(&w, 256);
  END("ababa", 5);
  check("match from the very start", &m, decodes("ababa", 5));

  {
    static const unsigned symbols[4] = {286, 287, 0, 0};
    static const unsigned distances[4] = {0, 0, 30, 31};
    static const char *const names[4] = {"length symbol 286", "length symbol 287",
                                         "distance symbol 30", "distance symbol 31"};
    int i;
    for (i = 0; i < 4; ++i) {
      BEGIN();
      put(&w, 1, 1);
      put(&w, 1, 2);
      put_fixed(&w, 'a');
      put_fixed(&w, symbols[i] ? symbols[i] : 257);
      put_code(&w, distances[i], 5);
      put_fixed(&w, 256);
      END("aaaa", 4);
      check(names[i], &m, refused());
    }
  }

  /* Dynamic blocks: a literal/length code of 'a', end and length 3. */
#define DYNAMIC_LITERALS(a, end, three)                                          \
  (memset(lengths, 0, sizeof lengths), lengths['a'] = (a), lengths[256] = (end), \
   lengths[257] = (three))

  /* One distance code of one bit is allowed. */
  BEGIN();
  DYNAMIC_LITERALS(1, 2, 2);
  lengths[258] = 1;
  put_dynamic_header(&w, 1, 258, 1, four_bits, plain_sequence(lengths, 259));
  put_code(&w, 0, 1); /* a */
  put_code(&w, 3, 2); /* length 3 */
  put_code(&w, 0, 1); /* distance 1 */
  put_code(&w, 2, 2); /* end */
  END("aaaa", 4);
  check("dynamic block, one distance code of one bit", &m, decodes("aaaa", 4));

  /* No distance code at all: literals only, and a match is refused. */
  BEGIN();
  DYNAMIC_LITERALS(1, 2, 2);
  put_dynamic_header(&w, 1, 258, 1, four_bits, plain_sequence(lengths, 259));
  put_code(&w, 0, 1);
  put_code(&w, 2, 2);
  END("a", 1);
  check("dynamic block without distance codes", &m, decodes("a", 1));
  BEGIN();
  DYNAMIC_LITERALS(1, 2, 2);
  put_dynamic_header(&w, 1, 258, 1, four_bits, plain_sequence(lengths, 259));
  put_code(&w, 0, 1);
  put_code(&w, 3, 2);
  put_code(&w, 0, 1);
  put_code(&w, 2, 2);
  END("aaaa", 4);
  check("match in a block without distance codes", &m, refused());

  /* More literal/length codes than there are symbols. */
  BEGIN();
  DYNAMIC_LITERALS(1, 2, 2);
  lengths[258] = 1;
  put_dynamic_header(&w, 1, 287, 1, four_bits, plain_sequence(lengths, 288));
  put_code(&w, 0, 1);
  put_code(&w, 2, 2);
  END("a", 1);
  check("287 literal/length codes", &m, refused());

  /* Literal/length codes that are no prefix code. */
  {
    static const struct {
      const char *name;
      unsigned char a, end, three;
    } codes[] = {{"over-subscribed literal/length code", 1, 1, 1},
                 {"incomplete literal/length code", 2, 2, 2}};
    size_t i;
    for (i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
      BEGIN();
      DYNAMIC_LITERALS(codes[i].a, codes[i].end, codes[i].three);
      lengths[258] = 1;
      put_dynamic_header(&w, 1, 258, 1, four_bits, plain_sequence(lengths, 259));
      put_code(&w, 0, 1);
      put_code(&w, 0, 3);
      END("a", 1);
      check(codes[i].name, &m, refused());
    }
  }
  BEGIN();
  DYNAMIC_LITERALS(1, 0, 1);
  lengths[258] = 1;
  put_dynamic_header(&w, 1, 258, 1, four_bits, plain_sequence(lengths, 259));
  put_code(&w, 0, 1);
  END("a", 1);
  check("literal/length code without end of block", &m, refused());
  BEGIN();
  DYNAMIC_LITERALS(1, 2, 2);
  lengths[258] = 2;
  lengths[259] = 2;
  put_dynamic_header(&w, 1, 258, 2, four_bits, plain_sequence(lengths, 260));
  put_code(&w, 0, 1);
  put_code(&w, 2, 2);
  END("a", 1);
  check("incomplete distance code of two codes", &m, refused());
  BEGIN();
  DYNAMIC_LITERALS(1, 2, 2);
  lengths[258] = 1;
  lengths[259] = 1;
  lengths[260] = 1;
  put_dynamic_header(&w, 1, 258, 3, four_bits, plain_sequence(lengths, 261));
  put_code(&w, 0, 1);
  put_code(&w, 2, 2);
  END("a", 1);
  check("over-subscribed distance code", &m, refused());

  /* The code of the code lengths. */
  {
    static const struct {
      const char *name;
      unsigned char lengths[19];
    } codes[] = {
        {"over-subscribed code-length code", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
        {"incomplete code-length code", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {"code-length code of one one-bit code", {1}},
    };
    size_t i;
    for (i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
      BEGIN();
      sequence[0] = 0;
      sequence[1] = 0;
      sequence[2] = -1;
      put_dynamic_header(&w, 1, 257, 1, codes[i].lengths, sequence);
      put_code(&w, 0, 16);
      END("", 0);
      check(codes[i].name, &m, refused());
    }
  }
  /* Repeats: of no length, and past the code's lengths. Read on regardless,
     the ones past the end would leave a sound block that ends at once. */
  {
    static const unsigned char with_repeats[19] = {3, 3, 3, 3, 3, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0, 3, 3, 3};
    static const struct {
      const char *name;
      unsigned distances;
      int sequence[12];
    } sequences[] = {
        {"repeat of the previous length before any", 1, {16, 0, 1, 0, -1}},
        {"zeros past the last length", 2, {18, 127, 18, 107, 1, 0, 1, 0, 17, 0, -1}},
        {"repeat past the last length", 1, {18, 127, 18, 107, 1, 0, 16, 0, -1}},
    };
    size_t i;
    for (i = 0; i < sizeof sequences / sizeof sequences[0]; ++i) {
      BEGIN();
      put_dynamic_header(&w, 1, 257, sequences[i].distances, with_repeats, sequences[i].sequence);
      put_code(&w, 0, 1); /* end of block */
      END("", 0);
      check(sequences[i].name, &m, refused());
    }
  }

  /* Too little room for a last literal. */
  {
    struct outcome short_room = decodes("ab", 2);
    BEGIN();
    put(&w, 1, 1);
    put(&w, 1, 2);
    put_fixed(&w, 'a');
    put_fixed(&w, 'b');
    put_fixed(&w, 256);
    END("ab", 2);
    check("two literals", &m, short_room);
    short_room.capacity = 1;
    short_room.result = -2;
    check("two literals, room for one", &m, short_room);
  }
#undef BEGIN
#undef END
#undef DYNAMIC_LITERALS
}

int main(void) {
  /* What the decoder's comment promises about its stack. */
  if (sizeof(struct quillbyte_inflate_v1_state_) > 8 * 1024) {
    fprintf(stderr, "FAIL the decoder's state takes %zu bytes of stack, not 8 KiB\n",
            sizeof(struct quillbyte_inflate_v1_state_));
    ++failures;
  }
  make_text();
  reference_cases();
  header_cases();
  block_cases();
  if (failures) fprintf(stderr, "%d cases failed\n", failures);
  return failures != 0;
}
