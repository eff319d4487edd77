// The C/C++ header of a bundle. What every bundle header shares (the file
// struct, the lookup over the index, the C++ classes) is declared once per
// translation unit, however many bundle headers it includes; each header adds
// its own symbol and the functions named after its bundle.
#include "bundle_header.h"

#include <string>

#include "bundle_index.h"
#include "bundle_inflate_text.h"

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

/* Orders file i's path against the key of length bytes, followed by a '/'
   when slash is set. Unless whole is set, a path that starts with the key
   counts as equal. Paths are in the order of their bytes. */
static inline int quillbyte_bundle_compare_(const unsigned char *base, size_t i, const char *key,
                                            size_t length, int slash, int whole) {
  const unsigned char *entry = base + @HEAD@ + @ENTRY@ * i;
  const unsigned char *path = base + quillbyte_bundle_word_(entry + @NAME_OFFSET@);
  size_t path_length = quillbyte_bundle_word_(entry + @NAME_LENGTH@);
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
    iterator(const unsigned char *base, std::size_t i) : base_(base), i_(i) {}
    quillbyte::file operator*() const { return quillbyte::file(quillbyte_bundle_at_(base_, i_)); }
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
  };

  file_list(const unsigned char *base, std::size_t first, std::size_t count)
      : base_(base), first_(first), count_(count) {}
  iterator begin() const { return iterator(base_, first_); }
  iterator end() const { return iterator(base_, first_ + count_); }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // File i of the list; none past its end.
  quillbyte::file operator[](std::size_t i) const {
    return i < count_ ? quillbyte::file(quillbyte_bundle_at_(base_, first_ + i)) : quillbyte::file();
  }

 private:
  const unsigned char *base_;
  std::size_t first_;
  std::size_t count_;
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

const char* const kBundleText = R"QB(
#ifdef __cplusplus
extern "C" {
#endif
/* The bundle's data: its index, then its files. */
extern const unsigned char @SYMBOL@[]@HIDDEN@;
#ifdef __cplusplus
}
#endif

/* The number of files. */
static inline size_t @NAME@_count(void) { return quillbyte_bundle_count_(@SYMBOL@); }

/* File i in path order (0 <= i < @NAME@_count()); data NULL past the end. */
static inline struct quillbyte_file @NAME@_at(size_t i) {
  return quillbyte_bundle_at_(@SYMBOL@, i);
}

/* The file stored at path; data NULL when there is none (a NULL path too). */
static inline struct quillbyte_file @NAME@_find(const char *path) {
  if (path == QUILLBYTE_BUNDLE_NULL_) return @NAME@_at(@NAME@_count());
  return quillbyte_bundle_find_(@SYMBOL@, path, strlen(path));
}

/* The original bytes of file into buffer, which holds capacity bytes
   (file.original_size are needed), decoding a compressed file; *size, unless
   NULL, receives how many. Returns QUILLBYTE_READ_OK (0) or a negative
   quillbyte_read_result. */
static inline int @NAME@_read(struct quillbyte_file file, void *buffer, size_t capacity,
                              size_t *size) {
  return quillbyte_file_read(file, buffer, capacity, size);
}

/* The files whose paths start with prefix ("img/" for everything under the
   folder img): how many, and in *first the index of the first for
   @NAME@_at(). A NULL prefix finds none, with *first past the last file. */
static inline size_t @NAME@_find_prefix(const char *prefix, size_t *first) {
  if (prefix == QUILLBYTE_BUNDLE_NULL_) {
    if (first != QUILLBYTE_BUNDLE_NULL_) *first = @NAME@_count();
    return 0;
  }
  return quillbyte_bundle_prefix_(@SYMBOL@, prefix, strlen(prefix), 0, first);
}

#ifdef __cplusplus
namespace @NAME@ {

// The file stored at path; test the result for absence with `if (file)`.
inline quillbyte::file find(const char *path) { return quillbyte::file(@NAME@_find(path)); }
inline quillbyte::file find(const std::string &path) {
  return quillbyte::file(quillbyte_bundle_find_(@SYMBOL@, path.data(), path.size()));
}
#if __cplusplus >= 201703L
inline quillbyte::file find(std::string_view path) {
  return quillbyte::file(quillbyte_bundle_find_(@SYMBOL@, path.data(), path.size()));
}
#endif

inline std::size_t count() { return @NAME@_count(); }
inline quillbyte::file at(std::size_t i) { return quillbyte::file(@NAME@_at(i)); }

// Every file, in path order.
inline quillbyte::file_list files() { return quillbyte::file_list(@SYMBOL@, 0, count()); }

// The files under a folder ("img" or "img/"), at any depth, in path order;
// "" for every file, a null path for none.
inline quillbyte::file_list folder(const char *path) {
  if (path == nullptr) return quillbyte::file_list(@SYMBOL@, count(), 0);
  return quillbyte::detail::folder(@SYMBOL@, path, std::strlen(path));
}
inline quillbyte::file_list folder(const std::string &path) {
  return quillbyte::detail::folder(@SYMBOL@, path.data(), path.size());
}
#if __cplusplus >= 201703L
inline quillbyte::file_list folder(std::string_view path) {
  return quillbyte::detail::folder(@SYMBOL@, path.data(), path.size());
}
#endif

}  // namespace @NAME@
#endif /* __cplusplus */
)QB";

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

const char* const kQuietEnd = R"QB(
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif

)QB";

void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
  for (size_t at = 0; (at = text.find(pattern, at)) != std::string::npos;) {
    text.replace(at, pattern.size(), replacement);
    at += replacement.size();
  }
}

}  // namespace

std::string BundleSymbolFor(const std::string& bundleName) {
  return bundleName + "_quillbyte_bundle_v" + std::to_string(kBundleFormat);
}

std::string BundleHeaderText(const std::string& bundleName, bool exported) {
  const std::string guard = "QUILLBYTE_BUNDLE_" + bundleName + "_H";
  std::string text;
  text += "/* " + bundleName + ": files embedded by Quillbyte, found by their paths.\n";
  text += "   C:   " + bundleName + "_find(path), " + bundleName + "_count(), " + bundleName +
          "_at(i), " + bundleName + "_find_prefix(prefix, &first),\n        " + bundleName +
          "_read(file, buffer, capacity, &size)\n";
  text += "   C++: " + bundleName + "::find(path), " + bundleName + "::files(), " + bundleName +
          "::folder(path), file.read(...), file.bytes(), file.text() */\n";
  text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
  text += "#include <stddef.h>\n#include <string.h>\n\n";
  // The decoder first: the shared part's reading calls it. Its own guard
  // keeps it to one copy however many headers a file includes. Its casts
  // and narrowings are meant, so projects' stricter warnings are kept off it.
  text += kQuietBegin;
  text += BundleInflateText();
  text += kQuietEnd;
  text += kCommonText;
  text += kBundleText;
  text += "\n#endif /* " + guard + " */\n";
  ReplaceAll(text, "@FORMAT@", std::to_string(kBundleFormat));
  ReplaceAll(text, "@HEAD@", std::to_string(kBundleHeadSize));
  ReplaceAll(text, "@ORIGINAL_SIZE@", std::to_string(kBundleOriginalSizeField));
  ReplaceAll(text, "@FLAGS@", std::to_string(kBundleEntryFlagsField));
  ReplaceAll(text, "@TYPE@", std::to_string(kBundleTypeField));
  ReplaceAll(text, "@DIGEST@", std::to_string(kBundleDigestField));
  ReplaceAll(text, "@ETAG@", std::to_string(kBundleEtagField));
  ReplaceAll(text, "@TIME_LOW@", std::to_string(kBundleTimeLowField));
  ReplaceAll(text, "@TIME_HIGH@", std::to_string(kBundleTimeHighField));
  ReplaceAll(text, "@ENCODING_MASK@", std::to_string(kBundleEncodingMask));
  ReplaceAll(text, "@HAS_TIME@", std::to_string(kBundleEntryHasTime));
  ReplaceAll(text, "@ENTRY@", std::to_string(kBundleEntrySize));
  ReplaceAll(text, "@NAME_OFFSET@", std::to_string(kBundleNameOffsetField));
  ReplaceAll(text, "@NAME_LENGTH@", std::to_string(kBundleNameLengthField));
  ReplaceAll(text, "@DATA_OFFSET@", std::to_string(kBundleDataOffsetField));
  ReplaceAll(text, "@DATA_SIZE@", std::to_string(kBundleDataSizeField));
  ReplaceAll(text, "@HIDDEN@", exported ? "" : " QUILLBYTE_BUNDLE_HIDDEN_");
  ReplaceAll(text, "@SYMBOL@", BundleSymbolFor(bundleName));
  ReplaceAll(text, "@NAME@", bundleName);
  return text;
}

}  // namespace quillbyte
