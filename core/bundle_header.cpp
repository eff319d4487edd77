// The C/C++ header of a bundle. What every bundle header shares (the file
// struct, the lookup over the index, the C++ classes) is declared once per
// translation unit, however many bundle headers it includes; each header adds
// its own symbol and the functions named after its bundle.
#include "bundle_header.h"

#include <string>

#include "bundle_index.h"
#include "bundle_inflate_text.h"
#include "media_types.h"

namespace quillbyte {

namespace {

// The layout words below (@HEAD@, @ENTRY@, @NAME_OFFSET@, ...) come from
// bundle_index.h, where the index is written.
const char* const kCommonText = R"QB(/* What every bundle header shares. */
#ifdef QUILLBYTE_BUNDLE_COMMON_1
#error "a bundle header of an older Quillbyte is included before this one: make every bundle with one version"
#endif
#ifndef QUILLBYTE_BUNDLE_COMMON_@FORMAT@
#define QUILLBYTE_BUNDLE_COMMON_@FORMAT@

#ifdef __cplusplus
extern "C" {
#endif

/* How a file's bytes are stored: as they are, or as one gzip member. */
enum quillbyte_encoding { QUILLBYTE_IDENTITY = 0, QUILLBYTE_GZIP = 1 };

/* One embedded file. */
struct quillbyte_file {
  const char *path;          /* UTF-8, '/' between folders, zero-terminated */
  const unsigned char *data; /* the bytes as stored; NULL when there is no such file */
  size_t size;               /* stored bytes, not counting a zero byte after them */
  size_t original_size;      /* bytes once decoded; size when stored as they are */
  int encoding;              /* a quillbyte_encoding */
  const char *media_type;    /* "text/html; charset=utf-8"; application/octet-stream
                                when none was recorded */
  const unsigned char *sha256; /* 32 bytes of the original's digest; NULL when not recorded */
  const char *etag;          /* "\"...\"", as HTTP writes it; NULL when not recorded */
  long long mtime;           /* seconds since 1970, when has_mtime */
  int has_mtime;
};

#ifdef __cplusplus
}
#endif

#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32) && !defined(__CYGWIN__)
#define QUILLBYTE_BUNDLE_HIDDEN_ __attribute__((visibility("hidden")))
#else
#define QUILLBYTE_BUNDLE_HIDDEN_
#endif

/* The bytes of a path as characters, and no pointer, in each language's own
   terms (C++ projects often warn about old-style casts and NULL). */
#ifdef __cplusplus
#define QUILLBYTE_BUNDLE_CHARS_(bytes) reinterpret_cast<const char *>(bytes)
#define QUILLBYTE_BUNDLE_CAST_(type, value) static_cast<type>(value)
#define QUILLBYTE_BUNDLE_NULL_ nullptr
#else
#define QUILLBYTE_BUNDLE_CHARS_(bytes) ((const char *)(bytes))
#define QUILLBYTE_BUNDLE_CAST_(type, value) ((type)(value))
#define QUILLBYTE_BUNDLE_NULL_ NULL
#endif

/* The index at the start of a bundle's data: little-endian 32-bit words of
   offsets from that start, so the data needs no relocations. */
static inline size_t quillbyte_bundle_word_(const unsigned char *at) {
  size_t word = at[3];
  word = word << 8 | at[2];
  word = word << 8 | at[1];
  return word << 8 | at[0];
}

static inline size_t quillbyte_bundle_count_(const unsigned char *base) {
  return quillbyte_bundle_word_(base);
}

static inline struct quillbyte_file quillbyte_bundle_at_(const unsigned char *base, size_t i) {
  struct quillbyte_file file = {QUILLBYTE_BUNDLE_NULL_, QUILLBYTE_BUNDLE_NULL_, 0, 0,
                                QUILLBYTE_IDENTITY, QUILLBYTE_BUNDLE_NULL_, QUILLBYTE_BUNDLE_NULL_,
                                QUILLBYTE_BUNDLE_NULL_, 0, 0};
  if (i < quillbyte_bundle_count_(base)) {
    const unsigned char *entry = base + @HEAD@ + @ENTRY@ * i;
    size_t flags = quillbyte_bundle_word_(entry + @FLAGS@);
    size_t type = quillbyte_bundle_word_(entry + @TYPE@);
    size_t digest = quillbyte_bundle_word_(entry + @DIGEST@);
    size_t etag = quillbyte_bundle_word_(entry + @ETAG@);
    file.path = QUILLBYTE_BUNDLE_CHARS_(base + quillbyte_bundle_word_(entry + @NAME_OFFSET@));
    file.data = base + quillbyte_bundle_word_(entry + @DATA_OFFSET@);
    file.size = quillbyte_bundle_word_(entry + @DATA_SIZE@);
    file.original_size = quillbyte_bundle_word_(entry + @ORIGINAL_SIZE@);
    file.encoding = QUILLBYTE_BUNDLE_CAST_(int, flags & @ENCODING_MASK@);
    file.media_type = type != 0 ? QUILLBYTE_BUNDLE_CHARS_(base + type) : "application/octet-stream";
    if (digest != 0) file.sha256 = base + digest;
    if (etag != 0) file.etag = QUILLBYTE_BUNDLE_CHARS_(base + etag);
    if (flags & @HAS_TIME@) {
      unsigned long long seconds = quillbyte_bundle_word_(entry + @TIME_HIGH@);
      seconds = seconds << 32 | quillbyte_bundle_word_(entry + @TIME_LOW@);
      file.mtime = QUILLBYTE_BUNDLE_CAST_(long long, seconds);
      file.has_mtime = 1;
    }
  }
  return file;
}

/* Orders a path of path_length bytes against the key of length bytes,
   followed by a '/' when slash is set. Unless whole is set, a path that
   starts with the key counts as equal. Paths are in the order of their
   bytes. */
static inline int quillbyte_bundle_order_(const unsigned char *path, size_t path_length,
                                          const char *key, size_t length, int slash, int whole) {
  int order = memcmp(path, key, path_length < length ? path_length : length);
  if (order != 0) return order;
  if (path_length < length) return -1;
  if (slash) {
    if (path_length == length) return -1;
    if (path[length] != '/') return path[length] < '/' ? -1 : 1;
    return 0;
  }
  return whole && path_length > length ? 1 : 0;
}

/* Orders file i's path against the key, as quillbyte_bundle_order_ does. */
static inline int quillbyte_bundle_compare_(const unsigned char *base, size_t i, const char *key,
                                            size_t length, int slash, int whole) {
  const unsigned char *entry = base + @HEAD@ + @ENTRY@ * i;
  return quillbyte_bundle_order_(base + quillbyte_bundle_word_(entry + @NAME_OFFSET@),
                                 quillbyte_bundle_word_(entry + @NAME_LENGTH@), key, length,
                                 slash, whole);
}

/* The first file not ordered before the key (after set: not ordered before
   or equal to it), by binary search. */
static inline size_t quillbyte_bundle_bound_(const unsigned char *base, const char *key,
                                             size_t length, int slash, int whole, int after) {
  size_t low = 0, high = quillbyte_bundle_count_(base);
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    int order = quillbyte_bundle_compare_(base, middle, key, length, slash, whole);
    if (order < 0 || (after && order == 0)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

static inline struct quillbyte_file quillbyte_bundle_find_(const unsigned char *base,
                                                           const char *path, size_t length) {
  size_t i = quillbyte_bundle_bound_(base, path, length, 0, 1, 0);
  if (i < quillbyte_bundle_count_(base) &&
      quillbyte_bundle_compare_(base, i, path, length, 0, 1) == 0) {
    return quillbyte_bundle_at_(base, i);
  }
  return quillbyte_bundle_at_(base, quillbyte_bundle_count_(base));
}

/* The files whose paths start with the key (and a '/' after it when slash
   is set): how many, and in *first the index of the first. */
static inline size_t quillbyte_bundle_prefix_(const unsigned char *base, const char *key,
                                              size_t length, int slash, size_t *first) {
  size_t begin = quillbyte_bundle_bound_(base, key, length, slash, 0, 0);
  size_t end = quillbyte_bundle_bound_(base, key, length, slash, 0, 1);
  if (first != QUILLBYTE_BUNDLE_NULL_) *first = begin;
  return end - begin;
}

/* What quillbyte_file_read() returns. */
enum quillbyte_read_result {
  QUILLBYTE_READ_OK = 0,
  QUILLBYTE_READ_DAMAGED = -1,   /* the stored bytes do not decode: the module was damaged */
  QUILLBYTE_READ_TOO_SMALL = -2, /* capacity (or buffer NULL) is less than original_size */
  QUILLBYTE_READ_NO_FILE = -3    /* no such file (data NULL) */
};

/* Copies or decodes the file's original bytes into buffer, which holds
   capacity bytes (original_size are needed); *size, unless NULL, receives
   how many were written. Returns a quillbyte_read_result. */
static inline int quillbyte_file_read(struct quillbyte_file file, void *buffer, size_t capacity,
                                      size_t *size) {
  size_t written = 0;
  if (size != QUILLBYTE_BUNDLE_NULL_) *size = 0;
  if (file.data == QUILLBYTE_BUNDLE_NULL_) return QUILLBYTE_READ_NO_FILE;
  if (buffer == QUILLBYTE_BUNDLE_NULL_) capacity = 0;
  if (capacity < file.original_size) return QUILLBYTE_READ_TOO_SMALL;
  if (file.encoding == QUILLBYTE_IDENTITY) {
    if (file.size > 0 && buffer != QUILLBYTE_BUNDLE_NULL_) memcpy(buffer, file.data, file.size);
    written = file.size;
  } else if (file.encoding != QUILLBYTE_GZIP ||
             quillbyte_gunzip_v1(file.data, file.size,
                                 QUILLBYTE_BUNDLE_CAST_(unsigned char *, buffer), capacity,
                                 &written) != 0 ||
             written != file.original_size) {
    return QUILLBYTE_READ_DAMAGED;
  }
  if (size != QUILLBYTE_BUNDLE_NULL_) *size = written;
  return QUILLBYTE_READ_OK;
}

#ifdef __cplusplus
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#if __cplusplus >= 202002L && defined(__has_include)
#if __has_include(<span>)
#include <span>
#endif
#endif
#if __cplusplus >= 201703L
#include <string_view>
#endif

namespace quillbyte {

// One embedded file, or none: `if (file)` tells.
class file {
 public:
  file() : file_() {}
  explicit file(const quillbyte_file &f) : file_(f) {}
  explicit operator bool() const { return file_.data != nullptr; }
  const char *path() const { return file_.path; }
  const unsigned char *data() const { return file_.data; }
  std::size_t size() const { return file_.size; }
  const unsigned char *begin() const { return file_.data; }
  const unsigned char *end() const { return file_.data + file_.size; }
  // How the bytes above are stored, and what they decode to.
  bool compressed() const { return file_.encoding != QUILLBYTE_IDENTITY; }
  int encoding() const { return file_.encoding; }
  // "gzip" for a file stored compressed (what HTTP's Content-Encoding says),
  // "identity" for one stored as it is.
  const char *encoding_name() const { return compressed() ? "gzip" : "identity"; }
  std::size_t original_size() const { return file_.original_size; }
  const char *media_type() const { return file_.media_type; }
  const unsigned char *sha256() const { return file_.sha256; }
  const char *etag() const { return file_.etag; }
  bool has_mtime() const { return file_.has_mtime != 0; }
  long long mtime() const { return file_.mtime; }
  // The original bytes into buffer (see quillbyte_file_read).
  int read(void *buffer, std::size_t capacity, std::size_t *size = nullptr) const {
    return quillbyte_file_read(file_, buffer, capacity, size);
  }
#if defined(__cpp_lib_span)
  int read(std::span<unsigned char> buffer, std::size_t *size = nullptr) const {
    return quillbyte_file_read(file_, buffer.data(), buffer.size(), size);
  }
#endif
  // The original bytes into out, replacing what it held; false (out empty)
  // when there is no such file or its stored bytes are damaged.
  bool read(std::vector<unsigned char> &out) const { return read_into(out); }
  bool read(std::string &out) const { return read_into(out); }
  // The original bytes; empty when there is no such file or it is damaged.
  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> out;
    read(out);
    return out;
  }
  std::string text() const {
    std::string out;
    read(out);
    return out;
  }
#if __cplusplus >= 201703L
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char *>(file_.data), file_.size);
  }
#endif
  const quillbyte_file &c_file() const { return file_; }

 private:
  template <typename Container>
  bool read_into(Container &out) const {
    out.clear();
    if (!*this) return false;
    out.resize(file_.original_size);
    std::size_t size = 0;
    if (quillbyte_file_read(file_, out.empty() ? nullptr : &out[0], out.size(), &size) != 0) {
      out.clear();
      return false;
    }
    return true;
  }

  quillbyte_file file_;
};

// Files that follow one another in path order: all of a bundle's, or those
// under one folder.
class file_list {
 public:
  class iterator {
   public:
    typedef std::input_iterator_tag iterator_category;
    typedef quillbyte::file value_type;
    typedef std::ptrdiff_t difference_type;
    typedef const quillbyte::file *pointer;
    typedef quillbyte::file reference;
    iterator(const unsigned char *base, std::size_t i, quillbyte_file (*at)(std::size_t) = nullptr)
        : base_(base), i_(i), at_(at) {}
    quillbyte::file operator*() const {
      return quillbyte::file(at_ != nullptr ? at_(i_) : quillbyte_bundle_at_(base_, i_));
    }
    iterator &operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const iterator &other) const { return i_ == other.i_; }
    bool operator!=(const iterator &other) const { return i_ != other.i_; }

   private:
    const unsigned char *base_;
    std::size_t i_;
    quillbyte_file (*at_)(std::size_t);
  };

  // at, when given, reads file i instead of the index at base (a bundle
  // that serves a folder in development mode).
  file_list(const unsigned char *base, std::size_t first, std::size_t count,
            quillbyte_file (*at)(std::size_t) = nullptr)
      : base_(base), first_(first), count_(count), at_(at) {}
  iterator begin() const { return iterator(base_, first_, at_); }
  iterator end() const { return iterator(base_, first_ + count_, at_); }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // File i of the list; none past its end.
  quillbyte::file operator[](std::size_t i) const {
    return i < count_ ? *iterator(base_, first_ + i, at_) : quillbyte::file();
  }

 private:
  const unsigned char *base_;
  std::size_t first_;
  std::size_t count_;
  quillbyte_file (*at_)(std::size_t);
};

namespace detail {

inline file_list folder(const unsigned char *base, const char *path, std::size_t length) {
  std::size_t first = 0;
  const int slash = length > 0 && path[length - 1] != '/';
  const std::size_t count = quillbyte_bundle_prefix_(base, path, length, slash, &first);
  return file_list(base, first, count);
}

}  // namespace detail
}  // namespace quillbyte
#endif /* __cplusplus */

#endif /* QUILLBYTE_BUNDLE_COMMON_@FORMAT@ */
)QB";

// C code of development mode; it reaches the header only inside kDevelopmentBundleText's #if, so a
// build defining neither QUILLBYTE_DEVELOPMENT nor the bundle's _DEVELOPMENT_DIR compiles none of
// it. quillbyte_dev_load_ reads the whole file on each call and returns the newest blob of that
// path when its size, mtime and bytes are unchanged; otherwise it prepends a new blob. Blobs,
// listings and notes are freed only by quillbyte_dev_end_, after which state 3 sends every call to
// the embedded files. The weak etag is the size and a 64-bit hash in hex: a 300-byte file gives
// W/"12c- followed by 16 hex digits.
const char* const kDevelopmentCommonText = R"QB(
/* Development mode: a bundle whose header is compiled with
   QUILLBYTE_DEVELOPMENT or NAME_DEVELOPMENT_DIR defined serves the files of a
   folder as they are on disk at each call, through the same functions. Only
   such builds hold this code: a release build reads no environment variable
   and no file. Every version of a file or listing handed out stays allocated
   until the program exits (or, from a shared library, until it is unloaded),
   so nothing returned dangles while another thread reads a newer version;
   unchanged files and listings are not kept twice. */
#ifndef QUILLBYTE_BUNDLE_DEVELOPMENT_@FORMAT@
#define QUILLBYTE_BUNDLE_DEVELOPMENT_@FORMAT@

#include <stdio.h>
#include <stdlib.h>
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#define QUILLBYTE_BUNDLE_LEAN_
#endif
#ifndef NOMINMAX
#define NOMINMAX
#define QUILLBYTE_BUNDLE_NOMINMAX_
#endif
#include <windows.h>
#ifdef QUILLBYTE_BUNDLE_LEAN_
#undef WIN32_LEAN_AND_MEAN
#undef QUILLBYTE_BUNDLE_LEAN_
#endif
#ifdef QUILLBYTE_BUNDLE_NOMINMAX_
#undef NOMINMAX
#undef QUILLBYTE_BUNDLE_NOMINMAX_
#endif
#define QUILLBYTE_DEV_LOCK_TYPE_ SRWLOCK
#define QUILLBYTE_DEV_LOCK_INIT_ SRWLOCK_INIT
#define QUILLBYTE_DEV_LOCK_(lock) AcquireSRWLockExclusive(lock)
#define QUILLBYTE_DEV_UNLOCK_(lock) ReleaseSRWLockExclusive(lock)
#else
#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#define QUILLBYTE_DEV_LOCK_TYPE_ pthread_mutex_t
#define QUILLBYTE_DEV_LOCK_INIT_ PTHREAD_MUTEX_INITIALIZER
#define QUILLBYTE_DEV_LOCK_(lock) pthread_mutex_lock(lock)
#define QUILLBYTE_DEV_UNLOCK_(lock) pthread_mutex_unlock(lock)
#endif

/* One version of a file as read from the folder. */
struct quillbyte_dev_blob_ {
  struct quillbyte_dev_blob_ *next;
  char *path;
  unsigned char *data; /* size bytes and a zero byte, so never NULL */
  size_t size;
  long long mtime;
  const char *media_type;
  char etag[48];
};

/* The folder's files, sorted by the bytes of their paths. */
struct quillbyte_dev_listing_ {
  struct quillbyte_dev_listing_ *next;
  size_t count;
  char **paths;
};

/* A path whose difference from the embedded file was told. */
struct quillbyte_dev_note_ {
  struct quillbyte_dev_note_ *next;
  char *path;
};

/* A bundle's development state, one per source file that includes its
   header. The newest blob and listing come first. */
struct quillbyte_dev_ {
  QUILLBYTE_DEV_LOCK_TYPE_ lock;
  const char *name;
  const char *variable;
  const char *fallback;
  const char *prefix; /* what the bundle puts before the folder's paths, or "" */
  int state; /* 0 not started, 1 serving the folder, 2 serving the embedded files, 3 ended */
  char *folder;
  struct quillbyte_dev_blob_ *blobs;
  struct quillbyte_dev_listing_ *listings;
  struct quillbyte_dev_note_ *notes;
};

static inline char *quillbyte_dev_copy_(const char *text, size_t length) {
  char *copy = QUILLBYTE_BUNDLE_CAST_(char *, malloc(length + 1));
  if (copy != QUILLBYTE_BUNDLE_NULL_) {
    if (length > 0) memcpy(copy, text, length);
    copy[length] = '\0';
  }
  return copy;
}

static inline void quillbyte_dev_free_listing_(struct quillbyte_dev_listing_ *listing) {
  size_t i;
  for (i = 0; i < listing->count; ++i) free(listing->paths[i]);
  free(listing->paths);
  free(listing);
}

/* At exit: everything handed out is freed, and later calls get the
   embedded files. */
static inline void quillbyte_dev_end_(struct quillbyte_dev_ *dev) {
  QUILLBYTE_DEV_LOCK_(&dev->lock);
  while (dev->blobs != QUILLBYTE_BUNDLE_NULL_) {
    struct quillbyte_dev_blob_ *next = dev->blobs->next;
    free(dev->blobs->path);
    free(dev->blobs->data);
    free(dev->blobs);
    dev->blobs = next;
  }
  while (dev->listings != QUILLBYTE_BUNDLE_NULL_) {
    struct quillbyte_dev_listing_ *next = dev->listings->next;
    quillbyte_dev_free_listing_(dev->listings);
    dev->listings = next;
  }
  while (dev->notes != QUILLBYTE_BUNDLE_NULL_) {
    struct quillbyte_dev_note_ *next = dev->notes->next;
    free(dev->notes->path);
    free(dev->notes);
    dev->notes = next;
  }
  free(dev->folder);
  dev->folder = QUILLBYTE_BUNDLE_NULL_;
  dev->state = 3;
  QUILLBYTE_DEV_UNLOCK_(&dev->lock);
}

#ifdef _WIN32
static inline wchar_t *quillbyte_dev_wide_(const char *text) {
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, QUILLBYTE_BUNDLE_NULL_, 0);
  wchar_t *wide;
  if (length <= 0) return QUILLBYTE_BUNDLE_NULL_;
  wide = QUILLBYTE_BUNDLE_CAST_(wchar_t *, malloc(sizeof(wchar_t) * QUILLBYTE_BUNDLE_CAST_(size_t, length)));
  if (wide != QUILLBYTE_BUNDLE_NULL_ &&
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, length) != length) {
    free(wide);
    wide = QUILLBYTE_BUNDLE_NULL_;
  }
  return wide;
}

static inline char *quillbyte_dev_narrow_(const wchar_t *wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, QUILLBYTE_BUNDLE_NULL_, 0,
                                   QUILLBYTE_BUNDLE_NULL_, QUILLBYTE_BUNDLE_NULL_);
  char *text;
  if (length <= 0) return QUILLBYTE_BUNDLE_NULL_;
  text = QUILLBYTE_BUNDLE_CAST_(char *, malloc(QUILLBYTE_BUNDLE_CAST_(size_t, length)));
  if (text != QUILLBYTE_BUNDLE_NULL_ &&
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, length, QUILLBYTE_BUNDLE_NULL_,
                          QUILLBYTE_BUNDLE_NULL_) != length) {
    free(text);
    text = QUILLBYTE_BUNDLE_NULL_;
  }
  return text;
}

/* The variable's value in UTF-8, or NULL when it is not set. */
static inline char *quillbyte_dev_getenv_(const char *variable) {
  wchar_t *name = quillbyte_dev_wide_(variable);
  wchar_t *value = QUILLBYTE_BUNDLE_NULL_;
  char *text = QUILLBYTE_BUNDLE_NULL_;
  DWORD length;
  if (name == QUILLBYTE_BUNDLE_NULL_) return QUILLBYTE_BUNDLE_NULL_;
  length = GetEnvironmentVariableW(name, QUILLBYTE_BUNDLE_NULL_, 0);
  if (length > 0) value = QUILLBYTE_BUNDLE_CAST_(wchar_t *, malloc(sizeof(wchar_t) * length));
  if (value != QUILLBYTE_BUNDLE_NULL_ && GetEnvironmentVariableW(name, value, length) < length) {
    text = quillbyte_dev_narrow_(value);
  } else if (length == 0 && GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    text = quillbyte_dev_copy_("", 0);
  }
  free(value);
  free(name);
  return text;
}
#else
static inline char *quillbyte_dev_getenv_(const char *variable) {
  const char *value = getenv(variable);
  return value == QUILLBYTE_BUNDLE_NULL_ ? QUILLBYTE_BUNDLE_NULL_
                                         : quillbyte_dev_copy_(value, strlen(value));
}
#endif

/* The first call picks the folder: the environment variable, else the
   build's folder; an empty value serves the embedded files. */
static inline void quillbyte_dev_start_(struct quillbyte_dev_ *dev, void (*at_exit)(void)) {
  char *folder = quillbyte_dev_getenv_(dev->variable);
  if (folder == QUILLBYTE_BUNDLE_NULL_ && dev->fallback != QUILLBYTE_BUNDLE_NULL_) {
    folder = quillbyte_dev_copy_(dev->fallback, strlen(dev->fallback));
  }
  dev->state = 2;
  if (folder != QUILLBYTE_BUNDLE_NULL_ && folder[0] != '\0') {
    int usable;
#ifdef _WIN32
    wchar_t *wide = quillbyte_dev_wide_(folder);
    DWORD attributes = wide != QUILLBYTE_BUNDLE_NULL_ ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    usable = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    free(wide);
#else
    DIR *dir = opendir(folder);
    usable = dir != QUILLBYTE_BUNDLE_NULL_;
    if (dir != QUILLBYTE_BUNDLE_NULL_) closedir(dir);
#endif
    if (usable) {
      dev->folder = folder;
      folder = QUILLBYTE_BUNDLE_NULL_;
      dev->state = 1;
    } else {
      fprintf(stderr,
              "quillbyte: %s: the development folder \"%s\" (%s) cannot be read: serving the "
              "embedded files\n",
              dev->name, folder, dev->variable);
    }
  }
  free(folder);
  if (dev->state == 1) atexit(at_exit);
}

/* A path the folder may serve: relative, '/' between names, no empty, "."
   or ".." name (and on Windows no '\\' or ':'), so that nothing outside the
   folder is reached. */
static inline int quillbyte_dev_safe_(const char *path, size_t length) {
  size_t start = 0, i;
  if (length == 0) return 0;
  for (i = 0; i <= length; ++i) {
    if (i < length && path[i] == '\0') return 0;
#ifdef _WIN32
    if (i < length && (path[i] == '\\' || path[i] == ':')) return 0;
#endif
    if (i == length || path[i] == '/') {
      size_t part = i - start;
      if (part == 0 || (part == 1 && path[start] == '.') ||
          (part == 2 && path[start] == '.' && path[start + 1] == '.')) {
        return 0;
      }
      start = i + 1;
    }
  }
  return 1;
}

static inline char *quillbyte_dev_join_(const char *folder, const char *path, size_t length) {
  size_t folder_length = strlen(folder);
  char *joined = QUILLBYTE_BUNDLE_CAST_(char *, malloc(folder_length + 1 + length + 1));
  if (joined != QUILLBYTE_BUNDLE_NULL_) {
    memcpy(joined, folder, folder_length);
    joined[folder_length] = '/';
    if (length > 0) memcpy(joined + folder_length + 1, path, length);
    joined[folder_length + 1 + length] = '\0';
  }
  return joined;
}

/* The whole file into a new buffer with a zero byte after it; 0 when it is
   no regular file or cannot be read. */
static inline int quillbyte_dev_slurp_(const char *full, unsigned char **data, size_t *size,
                                       long long *mtime) {
  FILE *stream;
  size_t capacity = 4096, used = 0;
  unsigned char *buffer;
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA facts;
  wchar_t *wide = quillbyte_dev_wide_(full);
  int regular = wide != QUILLBYTE_BUNDLE_NULL_ &&
                GetFileAttributesExW(wide, GetFileExInfoStandard, &facts) &&
                (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  stream = regular ? _wfopen(wide, L"rb") : QUILLBYTE_BUNDLE_NULL_;
  free(wide);
  if (stream == QUILLBYTE_BUNDLE_NULL_) return 0;
  {
    unsigned long long ticks = facts.ftLastWriteTime.dwHighDateTime;
    ticks = ticks << 32 | facts.ftLastWriteTime.dwLowDateTime;
    *mtime = QUILLBYTE_BUNDLE_CAST_(long long, ticks / 10000000ULL) - 11644473600LL;
  }
#else
  struct stat facts;
  if (stat(full, &facts) != 0 || !S_ISREG(facts.st_mode)) return 0;
  stream = fopen(full, "rb");
  if (stream == QUILLBYTE_BUNDLE_NULL_) return 0;
  *mtime = QUILLBYTE_BUNDLE_CAST_(long long, facts.st_mtime);
#endif
  buffer = QUILLBYTE_BUNDLE_CAST_(unsigned char *, malloc(capacity + 1));
  while (buffer != QUILLBYTE_BUNDLE_NULL_) {
    size_t got = fread(buffer + used, 1, capacity - used, stream);
    used += got;
    if (used < capacity) break;
    {
      unsigned char *larger = QUILLBYTE_BUNDLE_CAST_(unsigned char *, realloc(buffer, capacity * 2 + 1));
      if (larger == QUILLBYTE_BUNDLE_NULL_) free(buffer);
      buffer = larger;
      capacity *= 2;
    }
  }
  if (buffer != QUILLBYTE_BUNDLE_NULL_ && ferror(stream)) {
    free(buffer);
    buffer = QUILLBYTE_BUNDLE_NULL_;
  }
  fclose(stream);
  if (buffer == QUILLBYTE_BUNDLE_NULL_) return 0;
  buffer[used] = 0;
  *data = buffer;
  *size = used;
  return 1;
}

/* Whether the bytes differ from the embedded file's original bytes. */
static inline int quillbyte_dev_differs_(struct quillbyte_file embedded, const unsigned char *data,
                                         size_t size) {
  unsigned char *original;
  size_t got = 0;
  int differs;
  if (embedded.original_size != size) return 1;
  if (embedded.encoding == QUILLBYTE_IDENTITY) return size > 0 && memcmp(embedded.data, data, size) != 0;
  original = QUILLBYTE_BUNDLE_CAST_(unsigned char *, malloc(size + 1));
  if (original == QUILLBYTE_BUNDLE_NULL_) return 0;
  differs = quillbyte_file_read(embedded, original, size, &got) != QUILLBYTE_READ_OK || got != size ||
            (size > 0 && memcmp(original, data, size) != 0);
  free(original);
  return differs;
}

/* The program's own table of media types by extension, as the bundle's
   files get them without --type. */
static const char *const quillbyte_dev_types_[] = {
@MEDIA_TYPES@    QUILLBYTE_BUNDLE_NULL_};

/* The media type the embedded files give the path: its own, else that of an
   embedded file with the same extension (in any case: --type rules hold),
   else that of the program's table, else application/octet-stream. */
static inline const char *quillbyte_dev_media_type_(const unsigned char *base, const char *path) {
  const char *name = strrchr(path, '/');
  const char *dot;
  size_t i, count = quillbyte_bundle_count_(base);
  struct quillbyte_file own = quillbyte_bundle_find_(base, path, strlen(path));
  if (own.data != QUILLBYTE_BUNDLE_NULL_) return own.media_type;
  name = name != QUILLBYTE_BUNDLE_NULL_ ? name + 1 : path;
  dot = strrchr(name, '.');
  if (dot == QUILLBYTE_BUNDLE_NULL_ || dot == name || dot[1] == '\0') return "application/octet-stream";
  for (i = 0; i < count; ++i) {
    struct quillbyte_file other = quillbyte_bundle_at_(base, i);
    const char *other_name = strrchr(other.path, '/');
    const char *other_dot, *a, *b;
    other_name = other_name != QUILLBYTE_BUNDLE_NULL_ ? other_name + 1 : other.path;
    other_dot = strrchr(other_name, '.');
    if (other_dot == QUILLBYTE_BUNDLE_NULL_ || other_dot == other_name) continue;
    for (a = dot + 1, b = other_dot + 1; *a != '\0' && *b != '\0'; ++a, ++b) {
      char x = *a >= 'A' && *a <= 'Z' ? QUILLBYTE_BUNDLE_CAST_(char, *a - 'A' + 'a') : *a;
      char y = *b >= 'A' && *b <= 'Z' ? QUILLBYTE_BUNDLE_CAST_(char, *b - 'A' + 'a') : *b;
      if (x != y) break;
    }
    if (*a == '\0' && *b == '\0') return other.media_type;
  }
  for (i = 0; quillbyte_dev_types_[i] != QUILLBYTE_BUNDLE_NULL_; i += 2) {
    const char *a, *b;
    for (a = dot + 1, b = quillbyte_dev_types_[i]; *a != '\0' && *b != '\0'; ++a, ++b) {
      char x = *a >= 'A' && *a <= 'Z' ? QUILLBYTE_BUNDLE_CAST_(char, *a - 'A' + 'a') : *a;
      if (x != *b) break;
    }
    if (*a == '\0' && *b == '\0') return quillbyte_dev_types_[i + 1];
  }
  return "application/octet-stream";
}

/* The file at path as it is now, as a blob kept until exit; NULL when the
   folder has no such file. Called with the lock held. */
static inline struct quillbyte_dev_blob_ *quillbyte_dev_load_(struct quillbyte_dev_ *dev,
                                                              const unsigned char *base,
                                                              const char *path, size_t length) {
  struct quillbyte_dev_blob_ *blob, *known;
  struct quillbyte_file embedded;
  char *full;
  unsigned char *data = QUILLBYTE_BUNDLE_NULL_;
  size_t size = 0, i;
  long long mtime = 0;
  unsigned long long hash = 14695981039346656037ULL;
  struct quillbyte_dev_note_ *note;
  size_t skip = strlen(dev->prefix);
  if (skip > 0) {
    if (length <= skip || memcmp(path, dev->prefix, skip) != 0 || path[skip] != '/') {
      return QUILLBYTE_BUNDLE_NULL_;
    }
    ++skip;
  }
  if (!quillbyte_dev_safe_(path + skip, length - skip)) return QUILLBYTE_BUNDLE_NULL_;
  full = quillbyte_dev_join_(dev->folder, path + skip, length - skip);
  if (full == QUILLBYTE_BUNDLE_NULL_) return QUILLBYTE_BUNDLE_NULL_;
  if (!quillbyte_dev_slurp_(full, &data, &size, &mtime)) {
    free(full);
    return QUILLBYTE_BUNDLE_NULL_;
  }
  free(full);
  for (known = dev->blobs; known != QUILLBYTE_BUNDLE_NULL_; known = known->next) {
    if (strlen(known->path) == length && memcmp(known->path, path, length) == 0) break;
  }
  if (known != QUILLBYTE_BUNDLE_NULL_ && known->size == size && known->mtime == mtime &&
      (size == 0 || memcmp(known->data, data, size) == 0)) {
    free(data);
    return known;
  }
  blob = QUILLBYTE_BUNDLE_CAST_(struct quillbyte_dev_blob_ *, malloc(sizeof *blob));
  if (blob == QUILLBYTE_BUNDLE_NULL_ ||
      (blob->path = quillbyte_dev_copy_(path, length)) == QUILLBYTE_BUNDLE_NULL_) {
    free(blob);
    free(data);
    return QUILLBYTE_BUNDLE_NULL_;
  }
  blob->data = data;
  blob->size = size;
  blob->mtime = mtime;
  blob->media_type = quillbyte_dev_media_type_(base, blob->path);
  for (i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ULL;
  sprintf(blob->etag, "W/\"%lx-%08lx%08lx\"", QUILLBYTE_BUNDLE_CAST_(unsigned long, size),
          QUILLBYTE_BUNDLE_CAST_(unsigned long, hash >> 32),
          QUILLBYTE_BUNDLE_CAST_(unsigned long, hash & 0xffffffffUL));
  blob->next = dev->blobs;
  dev->blobs = blob;
  embedded = quillbyte_bundle_find_(base, path, length);
  if (embedded.data != QUILLBYTE_BUNDLE_NULL_ && quillbyte_dev_differs_(embedded, data, size)) {
    for (note = dev->notes; note != QUILLBYTE_BUNDLE_NULL_; note = note->next) {
      if (strcmp(note->path, blob->path) == 0) break;
    }
    if (note == QUILLBYTE_BUNDLE_NULL_) {
      note = QUILLBYTE_BUNDLE_CAST_(struct quillbyte_dev_note_ *, malloc(sizeof *note));
      if (note != QUILLBYTE_BUNDLE_NULL_ &&
          (note->path = quillbyte_dev_copy_(path, length)) == QUILLBYTE_BUNDLE_NULL_) {
        free(note);
        note = QUILLBYTE_BUNDLE_NULL_;
      }
      if (note != QUILLBYTE_BUNDLE_NULL_) {
        note->next = dev->notes;
        dev->notes = note;
        fprintf(stderr,
                "quillbyte: %s: \"%s\" in \"%s\" differs from the embedded file: build again to "
                "embed it\n",
                dev->name, note->path, dev->folder);
      }
    }
  }
  return blob;
}

static inline struct quillbyte_file quillbyte_dev_file_(const struct quillbyte_dev_blob_ *blob) {
  struct quillbyte_file file = {QUILLBYTE_BUNDLE_NULL_, QUILLBYTE_BUNDLE_NULL_, 0, 0,
                                QUILLBYTE_IDENTITY, QUILLBYTE_BUNDLE_NULL_, QUILLBYTE_BUNDLE_NULL_,
                                QUILLBYTE_BUNDLE_NULL_, 0, 0};
  if (blob != QUILLBYTE_BUNDLE_NULL_) {
    file.path = blob->path;
    file.data = blob->data;
    file.size = blob->size;
    file.original_size = blob->size;
    file.media_type = blob->media_type;
    file.etag = blob->etag;
    file.mtime = blob->mtime;
    file.has_mtime = 1;
  }
  return file;
}

struct quillbyte_dev_paths_ {
  char **paths;
  size_t count, capacity;
  int failed;
};

static inline void quillbyte_dev_add_(struct quillbyte_dev_paths_ *list, char *path) {
  if (path == QUILLBYTE_BUNDLE_NULL_) {
    list->failed = 1;
    return;
  }
  if (list->count == list->capacity) {
    size_t capacity = list->capacity ? list->capacity * 2 : 64;
    char **larger = QUILLBYTE_BUNDLE_CAST_(char **, realloc(list->paths, capacity * sizeof(char *)));
    if (larger == QUILLBYTE_BUNDLE_NULL_) {
      free(path);
      list->failed = 1;
      return;
    }
    list->paths = larger;
    list->capacity = capacity;
  }
  list->paths[list->count++] = path;
}

/* The files below folder (full, on disk) into list under relative + name;
   links are followed as the bundle follows them, and a folder met again
   below itself is not walked twice. */
#ifdef _WIN32
static inline void quillbyte_dev_walk_(struct quillbyte_dev_paths_ *list, const char *full,
                                       const char *relative, int depth) {
  WIN32_FIND_DATAW entry;
  HANDLE search;
  char *pattern = quillbyte_dev_join_(full, "*", 1);
  wchar_t *wide = pattern != QUILLBYTE_BUNDLE_NULL_ ? quillbyte_dev_wide_(pattern) : QUILLBYTE_BUNDLE_NULL_;
  free(pattern);
  if (wide == QUILLBYTE_BUNDLE_NULL_ || depth > 64) {
    free(wide);
    return;
  }
  search = FindFirstFileW(wide, &entry);
  free(wide);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    char *name = quillbyte_dev_narrow_(entry.cFileName);
    char *path, *below;
    if (name == QUILLBYTE_BUNDLE_NULL_) continue;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
      free(name);
      continue;
    }
    path = relative[0] != '\0' ? quillbyte_dev_join_(relative, name, strlen(name))
                               : quillbyte_dev_copy_(name, strlen(name));
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      below = quillbyte_dev_join_(full, name, strlen(name));
      if (below != QUILLBYTE_BUNDLE_NULL_ && path != QUILLBYTE_BUNDLE_NULL_) {
        quillbyte_dev_walk_(list, below, path, depth + 1);
      }
      free(below);
      free(path);
    } else {
      quillbyte_dev_add_(list, path);
    }
    free(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}
#else
struct quillbyte_dev_seen_ {
  const struct quillbyte_dev_seen_ *up;
  dev_t device;
  ino_t inode;
};

static inline void quillbyte_dev_walk_(struct quillbyte_dev_paths_ *list, const char *full,
                                       const char *relative, const struct quillbyte_dev_seen_ *up) {
  DIR *dir = opendir(full);
  struct dirent *entry;
  if (dir == QUILLBYTE_BUNDLE_NULL_) return;
  while ((entry = readdir(dir)) != QUILLBYTE_BUNDLE_NULL_) {
    const char *name = entry->d_name;
    struct stat facts;
    char *below, *path;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    below = quillbyte_dev_join_(full, name, strlen(name));
    if (below == QUILLBYTE_BUNDLE_NULL_ || stat(below, &facts) != 0) {
      free(below);
      continue;
    }
    path = relative[0] != '\0' ? quillbyte_dev_join_(relative, name, strlen(name))
                               : quillbyte_dev_copy_(name, strlen(name));
    if (S_ISDIR(facts.st_mode)) {
      const struct quillbyte_dev_seen_ *seen;
      struct quillbyte_dev_seen_ here;
      for (seen = up; seen != QUILLBYTE_BUNDLE_NULL_; seen = seen->up) {
        if (seen->device == facts.st_dev && seen->inode == facts.st_ino) break;
      }
      here.up = up;
      here.device = facts.st_dev;
      here.inode = facts.st_ino;
      if (seen == QUILLBYTE_BUNDLE_NULL_ && path != QUILLBYTE_BUNDLE_NULL_) {
        quillbyte_dev_walk_(list, below, path, &here);
      }
      free(path);
    } else if (S_ISREG(facts.st_mode)) {
      quillbyte_dev_add_(list, path);
    } else {
      free(path);
    }
    free(below);
  }
  closedir(dir);
}
#endif

static inline int quillbyte_dev_order_(const void *a, const void *b) {
  return strcmp(*QUILLBYTE_BUNDLE_CAST_(char *const *, a), *QUILLBYTE_BUNDLE_CAST_(char *const *, b));
}

/* The folder's listing as it is now, kept until exit (the previous one when
   nothing changed). Called with the lock held; NULL only when out of memory. */
static inline struct quillbyte_dev_listing_ *quillbyte_dev_list_(struct quillbyte_dev_ *dev) {
  struct quillbyte_dev_paths_ list = {QUILLBYTE_BUNDLE_NULL_, 0, 0, 0};
  struct quillbyte_dev_listing_ *listing, *newest = dev->listings;
  size_t i;
#ifdef _WIN32
  quillbyte_dev_walk_(&list, dev->folder, dev->prefix, 0);
#else
  struct stat facts;
  struct quillbyte_dev_seen_ top;
  top.up = QUILLBYTE_BUNDLE_NULL_;
  top.device = 0;
  top.inode = 0;
  if (stat(dev->folder, &facts) == 0) {
    top.device = facts.st_dev;
    top.inode = facts.st_ino;
  }
  quillbyte_dev_walk_(&list, dev->folder, dev->prefix, &top);
#endif
  if (list.count > 1) qsort(list.paths, list.count, sizeof(char *), quillbyte_dev_order_);
  if (!list.failed && newest != QUILLBYTE_BUNDLE_NULL_ && newest->count == list.count) {
    for (i = 0; i < list.count && strcmp(newest->paths[i], list.paths[i]) == 0; ++i) {
    }
    if (i == list.count) list.failed = 1;
  }
  listing = list.failed ? QUILLBYTE_BUNDLE_NULL_
                        : QUILLBYTE_BUNDLE_CAST_(struct quillbyte_dev_listing_ *, malloc(sizeof *listing));
  if (listing == QUILLBYTE_BUNDLE_NULL_) {
    for (i = 0; i < list.count; ++i) free(list.paths[i]);
    free(list.paths);
    return newest;
  }
  listing->count = list.count;
  listing->paths = list.paths;
  listing->next = newest;
  dev->listings = listing;
  return listing;
}

/* Orders a listed path against the key as the index orders its paths, a
   path that starts with the key counting as equal. */
static inline int quillbyte_dev_compare_(const char *path, const char *key, size_t length, int slash) {
  return quillbyte_bundle_order_((const unsigned char *)path, strlen(path), key, length, slash, 0);
}

/* What the bundle's functions ask of the folder; each returns 0 when the
   embedded files are to be served instead. */
static inline int quillbyte_dev_count_(struct quillbyte_dev_ *dev, void (*at_exit)(void), size_t *count) {
  struct quillbyte_dev_listing_ *listing;
  int serving;
  QUILLBYTE_DEV_LOCK_(&dev->lock);
  if (dev->state == 0) quillbyte_dev_start_(dev, at_exit);
  serving = dev->state == 1;
  if (serving) {
    listing = quillbyte_dev_list_(dev);
    *count = listing != QUILLBYTE_BUNDLE_NULL_ ? listing->count : 0;
  }
  QUILLBYTE_DEV_UNLOCK_(&dev->lock);
  return serving;
}

static inline int quillbyte_dev_at_(struct quillbyte_dev_ *dev, void (*at_exit)(void),
                                    const unsigned char *base, size_t i, struct quillbyte_file *file) {
  struct quillbyte_dev_listing_ *listing;
  int serving;
  QUILLBYTE_DEV_LOCK_(&dev->lock);
  if (dev->state == 0) quillbyte_dev_start_(dev, at_exit);
  serving = dev->state == 1;
  if (serving) {
    listing = dev->listings != QUILLBYTE_BUNDLE_NULL_ ? dev->listings : quillbyte_dev_list_(dev);
    *file = quillbyte_dev_file_(QUILLBYTE_BUNDLE_NULL_);
    if (listing != QUILLBYTE_BUNDLE_NULL_ && i < listing->count) {
      *file = quillbyte_dev_file_(quillbyte_dev_load_(dev, base, listing->paths[i], strlen(listing->paths[i])));
      /* Removed since the listing: absent, under its path. */
      file->path = listing->paths[i];
    }
  }
  QUILLBYTE_DEV_UNLOCK_(&dev->lock);
  return serving;
}

static inline int quillbyte_dev_find_(struct quillbyte_dev_ *dev, void (*at_exit)(void),
                                      const unsigned char *base, const char *path, size_t length,
                                      struct quillbyte_file *file) {
  int serving;
  QUILLBYTE_DEV_LOCK_(&dev->lock);
  if (dev->state == 0) quillbyte_dev_start_(dev, at_exit);
  serving = dev->state == 1;
  if (serving) *file = quillbyte_dev_file_(quillbyte_dev_load_(dev, base, path, length));
  QUILLBYTE_DEV_UNLOCK_(&dev->lock);
  return serving;
}

static inline int quillbyte_dev_prefix_(struct quillbyte_dev_ *dev, void (*at_exit)(void),
                                        const char *key, size_t length, int slash, size_t *first,
                                        size_t *count) {
  struct quillbyte_dev_listing_ *listing;
  int serving;
  QUILLBYTE_DEV_LOCK_(&dev->lock);
  if (dev->state == 0) quillbyte_dev_start_(dev, at_exit);
  serving = dev->state == 1;
  if (serving) {
    size_t begin = 0, end, total;
    listing = quillbyte_dev_list_(dev);
    total = listing != QUILLBYTE_BUNDLE_NULL_ ? listing->count : 0;
    while (begin < total && quillbyte_dev_compare_(listing->paths[begin], key, length, slash) < 0) {
      ++begin;
    }
    end = begin;
    while (end < total && quillbyte_dev_compare_(listing->paths[end], key, length, slash) == 0) ++end;
    *first = begin;
    *count = end - begin;
  }
  QUILLBYTE_DEV_UNLOCK_(&dev->lock);
  return serving;
}

#endif /* QUILLBYTE_BUNDLE_DEVELOPMENT_@FORMAT@ */
)QB";

// The bundle's own part: the data symbol's declaration, the C functions named after the bundle and
// the C++ namespace of the same name. It has no guard of its own; the header guard built from the
// bundle's name keeps it to one copy per translation unit. In development builds each C function
// first asks its dev hook and falls back to the index at @SYMBOL@ when the hook returns 0.
// QUILLBYTE_BUNDLE_@NAME@_AT_ then expands to a comma and @NAME@_at, so a file_list reads its
// files through @NAME@_at; otherwise it is empty and the list reads the index directly.
const char* const kBundleText = R"QB(
#ifdef __cplusplus
extern "C" {
#endif
/* The bundle's data: its index, then its files. */
extern const unsigned char @SYMBOL@[]@HIDDEN@;
#ifdef __cplusplus
}
#endif
@DEVELOPMENT@
/* The number of files. */
static inline size_t @NAME@_count(void) {
#ifdef QUILLBYTE_BUNDLE_@NAME@_DEV_
  size_t count = 0;
  if (quillbyte_dev_count_(&@NAME@_dev_, @NAME@_dev_end_, &count)) return count;
#endif
  return quillbyte_bundle_count_(@SYMBOL@);
}

/* File i in path order (0 <= i < @NAME@_count()); data NULL past the end. */
static inline struct quillbyte_file @NAME@_at(size_t i) {
#ifdef QUILLBYTE_BUNDLE_@NAME@_DEV_
  struct quillbyte_file file = quillbyte_dev_file_(QUILLBYTE_BUNDLE_NULL_);
  if (quillbyte_dev_at_(&@NAME@_dev_, @NAME@_dev_end_, @SYMBOL@, i, &file)) return file;
#endif
  return quillbyte_bundle_at_(@SYMBOL@, i);
}

/* The file stored at the path of length bytes. */
static inline struct quillbyte_file @NAME@_find_bytes_(const char *path, size_t length) {
#ifdef QUILLBYTE_BUNDLE_@NAME@_DEV_
  struct quillbyte_file file = quillbyte_dev_file_(QUILLBYTE_BUNDLE_NULL_);
  if (quillbyte_dev_find_(&@NAME@_dev_, @NAME@_dev_end_, @SYMBOL@, path, length, &file)) return file;
#endif
  return quillbyte_bundle_find_(@SYMBOL@, path, length);
}

/* The file stored at path; data NULL when there is none (a NULL path too). */
static inline struct quillbyte_file @NAME@_find(const char *path) {
  if (path == QUILLBYTE_BUNDLE_NULL_) return quillbyte_bundle_at_(@SYMBOL@, quillbyte_bundle_count_(@SYMBOL@));
  return @NAME@_find_bytes_(path, strlen(path));
}

/* The original bytes of file into buffer, which holds capacity bytes
   (file.original_size are needed), decoding a compressed file; *size, unless
   NULL, receives how many. Returns QUILLBYTE_READ_OK (0) or a negative
   quillbyte_read_result. */
static inline int @NAME@_read(struct quillbyte_file file, void *buffer, size_t capacity,
                              size_t *size) {
  return quillbyte_file_read(file, buffer, capacity, size);
}

/* The files whose paths start with the key of length bytes (and a '/' after
   it when slash is set): how many, and in *first the index of the first. */
static inline size_t @NAME@_prefix_bytes_(const char *key, size_t length, int slash, size_t *first) {
#ifdef QUILLBYTE_BUNDLE_@NAME@_DEV_
  size_t begin = 0, count = 0;
  if (quillbyte_dev_prefix_(&@NAME@_dev_, @NAME@_dev_end_, key, length, slash, &begin, &count)) {
    if (first != QUILLBYTE_BUNDLE_NULL_) *first = begin;
    return count;
  }
#endif
  return quillbyte_bundle_prefix_(@SYMBOL@, key, length, slash, first);
}

/* The files whose paths start with prefix ("img/" for everything under the
   folder img): how many, and in *first the index of the first for
   @NAME@_at(). A NULL prefix finds none, with *first past the last file. */
static inline size_t @NAME@_find_prefix(const char *prefix, size_t *first) {
  if (prefix == QUILLBYTE_BUNDLE_NULL_) {
    if (first != QUILLBYTE_BUNDLE_NULL_) *first = @NAME@_count();
    return 0;
  }
  return @NAME@_prefix_bytes_(prefix, strlen(prefix), 0, first);
}

#ifdef __cplusplus
#ifdef QUILLBYTE_BUNDLE_@NAME@_DEV_
#define QUILLBYTE_BUNDLE_@NAME@_AT_ , @NAME@_at
#else
#define QUILLBYTE_BUNDLE_@NAME@_AT_
#endif
namespace @NAME@ {

// The file stored at path; test the result for absence with `if (file)`.
inline quillbyte::file find(const char *path) { return quillbyte::file(@NAME@_find(path)); }
inline quillbyte::file find(const std::string &path) {
  return quillbyte::file(@NAME@_find_bytes_(path.data(), path.size()));
}
#if __cplusplus >= 201703L
inline quillbyte::file find(std::string_view path) {
  return quillbyte::file(@NAME@_find_bytes_(path.data(), path.size()));
}
#endif

inline std::size_t count() { return @NAME@_count(); }
inline quillbyte::file at(std::size_t i) { return quillbyte::file(@NAME@_at(i)); }

// Every file, in path order.
inline quillbyte::file_list files() {
  return quillbyte::file_list(@SYMBOL@, 0, count() QUILLBYTE_BUNDLE_@NAME@_AT_);
}

inline quillbyte::file_list folder_bytes_(const char *path, std::size_t length) {
  std::size_t first = 0;
  const int slash = length > 0 && path[length - 1] != '/';
  const std::size_t count = @NAME@_prefix_bytes_(path, length, slash, &first);
  return quillbyte::file_list(@SYMBOL@, first, count QUILLBYTE_BUNDLE_@NAME@_AT_);
}

// The files under a folder ("img" or "img/"), at any depth, in path order;
// "" for every file, a null path for none.
inline quillbyte::file_list folder(const char *path) {
  if (path == nullptr) return quillbyte::file_list(@SYMBOL@, count(), 0 QUILLBYTE_BUNDLE_@NAME@_AT_);
  return folder_bytes_(path, std::strlen(path));
}
inline quillbyte::file_list folder(const std::string &path) {
  return folder_bytes_(path.data(), path.size());
}
#if __cplusplus >= 201703L
inline quillbyte::file_list folder(std::string_view path) {
  return folder_bytes_(path.data(), path.size());
}
#endif

}  // namespace @NAME@
#endif /* __cplusplus */
)QB";

// Compiled only into builds that ask for the development mode.
const char* const kDevelopmentBundleText = R"QB(
#if defined(QUILLBYTE_DEVELOPMENT) || defined(@NAME@_DEVELOPMENT_DIR)
#define QUILLBYTE_BUNDLE_@NAME@_DEV_ 1
@QUIET_BEGIN@@DEVELOPMENT_COMMON@
#ifdef @NAME@_DEVELOPMENT_DIR
#define QUILLBYTE_BUNDLE_@NAME@_DEV_FOLDER_ @NAME@_DEVELOPMENT_DIR
#else
#define QUILLBYTE_BUNDLE_@NAME@_DEV_FOLDER_ QUILLBYTE_BUNDLE_NULL_
#endif
#ifdef @NAME@_DEVELOPMENT_PREFIX
#define QUILLBYTE_BUNDLE_@NAME@_DEV_PREFIX_ @NAME@_DEVELOPMENT_PREFIX
#else
#define QUILLBYTE_BUNDLE_@NAME@_DEV_PREFIX_ ""
#endif
static struct quillbyte_dev_ @NAME@_dev_ = {
    QUILLBYTE_DEV_LOCK_INIT_, "@NAME@", "@VARIABLE@", QUILLBYTE_BUNDLE_@NAME@_DEV_FOLDER_,
    QUILLBYTE_BUNDLE_@NAME@_DEV_PREFIX_, 0,
    QUILLBYTE_BUNDLE_NULL_, QUILLBYTE_BUNDLE_NULL_, QUILLBYTE_BUNDLE_NULL_, QUILLBYTE_BUNDLE_NULL_};
static inline void @NAME@_dev_end_(void) { quillbyte_dev_end_(&@NAME@_dev_); }
@QUIET_END@#endif
)QB";

// Opens a GCC or clang diagnostic scope and turns off the conversion, sign-conversion, cast-qual
// and shadow warnings (and, in C++, old-style-cast and zero-as-null) for the code that follows;
// other compilers see only a false #if. Each use must be followed by kQuietEnd inside the same
// preprocessor condition, or the push would outlive the header and keep those warnings off in the
// including file. The text begins with #if, so it must start on a line of its own: each place that
// inserts it follows a newline.
const char* const kQuietBegin = R"QB(#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wshadow"
#ifdef __cplusplus
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#endif
#endif
)QB";

// Pops the scope kQuietBegin pushed. It starts with a newline so that its #if stands on a line of
// its own even after text that ends without one, and it ends with a blank line so that what
// follows, such as the development block's closing #endif or the shared part's opening comment,
// begins a fresh line.
const char* const kQuietEnd = R"QB(
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif

)QB";

// Replaces every occurrence of pattern in text, scanning left to right. Each search sees the text
// as earlier replacements left it, which is why the order of calls in BundleHeaderText matters. A
// replacement that itself contains the pattern is not expanded again: with pattern "@A@" and
// replacement "[@A@]", "x@A@y" becomes "x[@A@]y", and the scan goes on at y.
void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
  // find starts at at, so the text before it, which has already been replaced, is never searched
  // again.
  for (size_t at = 0; (at = text.find(pattern, at)) != std::string::npos;) {
    text.replace(at, pattern.size(), replacement);
    // Advancing by replacement.size() rather than pattern.size() puts at on the first byte after
    // the new text, because replace shifted everything after the match by the difference in
    // lengths.
    at += replacement.size();
  }
}

}  // namespace

// The name of the array that holds a bundle's data. Because it carries the format number, a header
// of one format does not link against data written under another. For a format F, the bundle
// "assets" gives assets_quillbyte_bundle_vF.
std::string BundleSymbolFor(const std::string& bundleName) {
  // The header declares exactly this name through @SYMBOL@, so the data must be defined under the
  // same string, byte for byte, for the two to meet at link time.
  return bundleName + "_quillbyte_bundle_v" + std::to_string(kBundleFormat);
}

// Builds a bundle's complete header in this order: a usage comment, a guard named after the
// bundle, the decoder, the shared C and C++ part, and the bundle's own part with its development
// block spliced in. Every @WORD@ placeholder is then filled in passes over the whole joined text.
// With exported false the data symbol is marked hidden where the compiler supports it, so it stays
// inside the module it is linked into; with true its visibility is left as the build sets it.
std::string BundleHeaderText(const std::string& bundleName, bool exported) {
  // One guard per bundle name: each bundle's header enters once per translation unit, while the
  // header of another bundle still adds its own functions. The shared pieces inside carry their
  // own format-numbered guards, so they compile once however many bundle headers are included. The
  // bundle "assets" gives QUILLBYTE_BUNDLE_assets_H.
  const std::string guard = "QUILLBYTE_BUNDLE_" + bundleName + "_H";
  std::string text;
  // The usage comment comes before the guard, so every include repeats it; being a comment, it
  // costs nothing.
  text += "/* " + bundleName + ": files embedded by Quillbyte, found by their paths.\n";
  // Lists only the public C names; the helpers that end in an underscore stay out. Each name is
  // built from bundleName, exactly as the @NAME@ replacement below builds the real ones, so the
  // listed names match those the header defines.
  text += "   C:   " + bundleName + "_find(path), " + bundleName + "_count(), " + bundleName +
          "_at(i), " + bundleName + "_find_prefix(prefix, &first),\n        " + bundleName +
          "_read(file, buffer, capacity, &size)\n";
  // The C++ names sit in a namespace called after the bundle, beside C functions that carry the
  // bundle's name with a suffix, so assets::find and assets_find both exist without clashing.
  text += "   C++: " + bundleName + "::find(path), " + bundleName + "::files(), " + bundleName +
          "::folder(path), file.read(...), file.bytes(), file.text() */\n";
  // The matching #endif is appended only after the bundle text, so everything below, the decoder
  // and the shared pieces included, lies inside this guard.
  text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
  // The C part uses size_t, memcmp, memcpy and strlen before any C++ header is included, so these
  // two come first for C and C++ alike; the C++ section adds <cstring> for its own std::strlen.
  text += "#include <stddef.h>\n#include <string.h>\n\n";
  // The decoder first: the shared part's reading calls it. Its own guard
  // keeps it to one copy however many headers a file includes. Its casts
  // and narrowings are meant, so projects' stricter warnings are kept off it.
  text += kQuietBegin;
  text += BundleInflateText();
  // Pops the scope pushed just before the decoder, so the project's own warnings apply again to
  // the shared part that follows.
  text += kQuietEnd;
  // The shared part: quillbyte_file, the index readers and the C++ file and file_list classes. Its
  // guard QUILLBYTE_BUNDLE_COMMON_@FORMAT@ makes a second bundle header in the same translation
  // unit skip it. It must come before the bundle text, whose static inline functions call
  // quillbyte_bundle_count_, _at_, _find_ and _prefix_. Its #error stops compilation when a header
  // that defined QUILLBYTE_BUNDLE_COMMON_1 was included first.
  text += kCommonText;
  // The per-bundle development block, admitted by its #if when QUILLBYTE_DEVELOPMENT or
  // @NAME@_DEVELOPMENT_DIR is defined. It defines the static @NAME@_dev_, so each source file that
  // includes the header keeps its own state, lock, blobs and listings, and @NAME@_dev_end_, which
  // quillbyte_dev_start_ registers with atexit once a folder is served. When
  // @NAME@_DEVELOPMENT_PREFIX is defined, the bundle puts it before the folder's paths: with
  // prefix "web", the path "web/a.css" reads a.css in the folder, and paths without that prefix
  // find nothing.
  std::string development = kDevelopmentBundleText;
  ReplaceAll(development, "@QUIET_BEGIN@", kQuietBegin);
  // Its leading newline ends the last line of the development code, and its trailing blank line
  // leaves the template's #endif on a line of its own.
  ReplaceAll(development, "@QUIET_END@", kQuietEnd);
  // Splices the shared development code into the block, after QUILLBYTE_BUNDLE_@NAME@_DEV_ is
  // defined; its own guard compiles it only once when several bundles of one translation unit are
  // in development mode. The count and prefix hooks list the folder again on each call, while the
  // at hook reuses the newest listing, so an index taken from @NAME@_count() or
  // @NAME@_find_prefix() names a file of that listing. Listings are sorted with strcmp, the same
  // byte order the index uses, so quillbyte_dev_compare_ scans them by the binary search's rule.
  ReplaceAll(development, "@DEVELOPMENT_COMMON@", kDevelopmentCommonText);
  // The development lookup's table of media types by extension, written out as C string literals
  // from the program's own MediaTypes table.
  std::string types;
  // quillbyte_dev_media_type_ turns to this table only when neither the path itself nor an
  // embedded file with the same extension gives a type. It lowers the path's ASCII letters and
  // compares them with each entry's extension as written, so a path ending in .PNG matches an
  // entry "png".
  for (const auto& entry : MediaTypes().Table()) {
    // Each pair goes on its own line as the extension, then the type, each followed by a comma.
    // The last comma lets the NULL that follows @MEDIA_TYPES@ in the template end the array, and
    // the lookup steps through it two strings at a time until it reaches that NULL.
    types += "    \"" + entry.first + "\", \"" + entry.second + "\",\n";
  }
  // Must run after the shared development code is spliced in, because @MEDIA_TYPES@ occurs only
  // there. Run earlier, it would find nothing, the array would hold only its NULL, and extensions
  // the bundle does not embed would fall to application/octet-stream.
  ReplaceAll(development, "@MEDIA_TYPES@", types);
  // Copied so the template stays intact for the next header. Within it, folder("img") sets slash,
  // so "img/a.png" matches while "imgs/x" does not: after the common "img", the byte 's' is
  // compared with '/' and, being greater, orders the path after the key. folder("img/") is a plain
  // prefix, and "" matches every file.
  std::string bundle = kBundleText;
  // The development block goes where @DEVELOPMENT@ stands, after the data symbol's declaration and
  // before the functions, so @NAME@_dev_ and @NAME@_dev_end_ are declared before the calls that
  // pass them to the hooks. In a release build the block's #if removes it,
  // QUILLBYTE_BUNDLE_@NAME@_DEV_ stays undefined, and each function reduces to its index lookup.
  ReplaceAll(bundle, "@DEVELOPMENT@", development);
  text += bundle;
  // Closes the guard opened after the usage comment; its comment repeats the guard's name so the
  // end of a long header is easy to match with its start.
  text += "\n#endif /* " + guard + " */\n";
  // @FORMAT@ appears in the guards of the shared C part and of the development code. Headers
  // written with one format therefore share one copy of each in a translation unit. This runs over
  // the whole joined text, the development block included, which is why placeholders are filled
  // only after every piece is in place.
  ReplaceAll(text, "@FORMAT@", std::to_string(kBundleFormat));
  // The index layout from bundle_index.h, written into the C code as decimal numbers.
  // quillbyte_bundle_at_ finds entry i at base + @HEAD@ + @ENTRY@ * i and reads each field as a
  // little-endian 32-bit word at its offset within the entry: were the head 8 bytes and each entry
  // 48, entry 2 would start at 8 + 48 * 2 = 104. Each value here is only digits, and no
  // placeholder is part of another, so the order among these layout words does not change the
  // result.
  ReplaceAll(text, "@HEAD@", std::to_string(kBundleHeadSize));
  // The original size is what quillbyte_file_read demands of capacity and, for gzip, of the
  // decoded length; any other decoded length is reported as QUILLBYTE_READ_DAMAGED.
  ReplaceAll(text, "@ORIGINAL_SIZE@", std::to_string(kBundleOriginalSizeField));
  // The flags word holds the encoding in the bits of @ENCODING_MASK@ and the @HAS_TIME@ bit, which
  // says whether the two time words are set.
  ReplaceAll(text, "@FLAGS@", std::to_string(kBundleEntryFlagsField));
  // Type, digest and etag are offsets from base of data stored elsewhere in the bundle. An offset
  // of 0 means none was recorded: the type then reads as application/octet-stream, and the digest
  // and etag as NULL.
  ReplaceAll(text, "@TYPE@", std::to_string(kBundleTypeField));
  ReplaceAll(text, "@DIGEST@", std::to_string(kBundleDigestField));
  ReplaceAll(text, "@ETAG@", std::to_string(kBundleEtagField));
  // The modification time spans two words, which quillbyte_bundle_at_ joins as high shifted left
  // by 32, then ORed with low, so times beyond 32 bits survive: 2^32 + 5 seconds is stored as high
  // 1, low 5.
  ReplaceAll(text, "@TIME_LOW@", std::to_string(kBundleTimeLowField));
  ReplaceAll(text, "@TIME_HIGH@", std::to_string(kBundleTimeHighField));
  // Masking keeps the other flag bits, such as @HAS_TIME@, out of file.encoding, so a file with a
  // recorded time still reads as QUILLBYTE_IDENTITY or QUILLBYTE_GZIP.
  ReplaceAll(text, "@ENCODING_MASK@", std::to_string(kBundleEncodingMask));
  ReplaceAll(text, "@HAS_TIME@", std::to_string(kBundleEntryHasTime));
  ReplaceAll(text, "@ENTRY@", std::to_string(kBundleEntrySize));
  // The name's length lets the binary search compare paths with memcmp, without scanning for each
  // path's terminating zero, and so lets a path with a key as its prefix be told apart by length.
  ReplaceAll(text, "@NAME_OFFSET@", std::to_string(kBundleNameOffsetField));
  ReplaceAll(text, "@NAME_LENGTH@", std::to_string(kBundleNameLengthField));
  // Data offset and size give file.data and file.size, the stored bytes, which are compressed when
  // the encoding is gzip.
  ReplaceAll(text, "@DATA_OFFSET@", std::to_string(kBundleDataOffsetField));
  ReplaceAll(text, "@DATA_SIZE@", std::to_string(kBundleDataSizeField));
  // When the bundle is not exported, QUILLBYTE_BUNDLE_HIDDEN_ goes after the array, with a leading
  // space. That macro gives hidden visibility on GCC or clang outside Windows and Cygwin and is
  // empty elsewhere. An exported bundle gets nothing, so its symbol keeps the build's default
  // visibility and other modules can link to it.
  ReplaceAll(text, "@HIDDEN@", exported ? "" : " QUILLBYTE_BUNDLE_HIDDEN_");
  // Filled only after every layout word, so no layout pass runs over text taken from the bundle's
  // name; the symbol is the same string BundleSymbolFor gives for the data.
  ReplaceAll(text, "@SYMBOL@", BundleSymbolFor(bundleName));
  // The variable that names a development build's folder: upper case, as
  // environment variables go.
  std::string variable = "QUILLBYTE_";
  // Upper-cases ASCII letters only and keeps every other byte, so "site_assets" gives
  // QUILLBYTE_SITE_ASSETS_DIR. quillbyte_dev_start_ reads the variable on the first call. When it
  // is unset, @NAME@_DEVELOPMENT_DIR is used; when it is set to an empty value, or to a folder
  // that cannot be opened, the embedded files are served.
  for (char c : bundleName) variable += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  variable += "_DIR";
  // Also goes into @NAME@_dev_ as the variable's name, so the message about a folder that cannot
  // be read names the variable that chose it.
  ReplaceAll(text, "@VARIABLE@", variable);
  // The bundle name is filled last. It appears in function names, the C++ namespace, the macros
  // QUILLBYTE_BUNDLE_@NAME@_DEV_ and @NAME@_DEVELOPMENT_DIR, and the development state's name
  // string. Nothing is replaced after it, so no later pass runs over the names it inserts.
  ReplaceAll(text, "@NAME@", bundleName);
  // The finished header holds no @WORD@ placeholder from the templates, each having been replaced
  // above.
  return text;
}

}  // namespace quillbyte
