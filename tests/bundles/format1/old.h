/* old: files embedded by Quillbyte, found by their paths.
   C:   old_find(path), old_count(), old_at(i), old_find_prefix(prefix, &first)
   C++: old::find(path), old::files(), old::folder(path) */
#ifndef QUILLBYTE_BUNDLE_old_H
#define QUILLBYTE_BUNDLE_old_H

#include <stddef.h>
#include <string.h>

/* What every bundle header shares. */
#ifndef QUILLBYTE_BUNDLE_COMMON_1
#define QUILLBYTE_BUNDLE_COMMON_1

#ifdef __cplusplus
extern "C" {
#endif

/* One embedded file. */
struct quillbyte_file {
  const char *path;          /* UTF-8, '/' between folders, zero-terminated */
  const unsigned char *data; /* NULL when there is no such file */
  size_t size;               /* bytes, not counting a zero byte after them */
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
#define QUILLBYTE_BUNDLE_NULL_ nullptr
#else
#define QUILLBYTE_BUNDLE_CHARS_(bytes) ((const char *)(bytes))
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
  struct quillbyte_file file = {QUILLBYTE_BUNDLE_NULL_, QUILLBYTE_BUNDLE_NULL_, 0};
  if (i < quillbyte_bundle_count_(base)) {
    const unsigned char *entry = base + 4 + 16 * i;
    file.path = QUILLBYTE_BUNDLE_CHARS_(base + quillbyte_bundle_word_(entry + 0));
    file.data = base + quillbyte_bundle_word_(entry + 8);
    file.size = quillbyte_bundle_word_(entry + 12);
  }
  return file;
}

/* Orders file i's path against the key of length bytes, followed by a '/'
   when slash is set. Unless whole is set, a path that starts with the key
   counts as equal. Paths are in the order of their bytes. */
static inline int quillbyte_bundle_compare_(const unsigned char *base, size_t i, const char *key,
                                            size_t length, int slash, int whole) {
  const unsigned char *entry = base + 4 + 16 * i;
  const unsigned char *path = base + quillbyte_bundle_word_(entry + 0);
  size_t path_length = quillbyte_bundle_word_(entry + 4);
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

#ifdef __cplusplus
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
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
#if __cplusplus >= 201703L
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char *>(file_.data), file_.size);
  }
#endif
  const quillbyte_file &c_file() const { return file_; }

 private:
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

#endif /* QUILLBYTE_BUNDLE_COMMON_1 */

#ifdef __cplusplus
extern "C" {
#endif
/* The bundle's data: its index, then its files. */
extern const unsigned char old_quillbyte_bundle[] QUILLBYTE_BUNDLE_HIDDEN_;
#ifdef __cplusplus
}
#endif

/* The number of files. */
static inline size_t old_count(void) { return quillbyte_bundle_count_(old_quillbyte_bundle); }

/* File i in path order (0 <= i < old_count()); data NULL past the end. */
static inline struct quillbyte_file old_at(size_t i) {
  return quillbyte_bundle_at_(old_quillbyte_bundle, i);
}

/* The file stored at path; data NULL when there is none (a NULL path too). */
static inline struct quillbyte_file old_find(const char *path) {
  if (path == QUILLBYTE_BUNDLE_NULL_) return old_at(old_count());
  return quillbyte_bundle_find_(old_quillbyte_bundle, path, strlen(path));
}

/* The files whose paths start with prefix ("img/" for everything under the
   folder img): how many, and in *first the index of the first for
   old_at(). A NULL prefix finds none, with *first past the last file. */
static inline size_t old_find_prefix(const char *prefix, size_t *first) {
  if (prefix == QUILLBYTE_BUNDLE_NULL_) {
    if (first != QUILLBYTE_BUNDLE_NULL_) *first = old_count();
    return 0;
  }
  return quillbyte_bundle_prefix_(old_quillbyte_bundle, prefix, strlen(prefix), 0, first);
}

#ifdef __cplusplus
namespace old {

// The file stored at path; test the result for absence with `if (file)`.
inline quillbyte::file find(const char *path) { return quillbyte::file(old_find(path)); }
inline quillbyte::file find(const std::string &path) {
  return quillbyte::file(quillbyte_bundle_find_(old_quillbyte_bundle, path.data(), path.size()));
}
#if __cplusplus >= 201703L
inline quillbyte::file find(std::string_view path) {
  return quillbyte::file(quillbyte_bundle_find_(old_quillbyte_bundle, path.data(), path.size()));
}
#endif

inline std::size_t count() { return old_count(); }
inline quillbyte::file at(std::size_t i) { return quillbyte::file(old_at(i)); }

// Every file, in path order.
inline quillbyte::file_list files() { return quillbyte::file_list(old_quillbyte_bundle, 0, count()); }

// The files under a folder ("img" or "img/"), at any depth, in path order;
// "" for every file, a null path for none.
inline quillbyte::file_list folder(const char *path) {
  if (path == nullptr) return quillbyte::file_list(old_quillbyte_bundle, count(), 0);
  return quillbyte::detail::folder(old_quillbyte_bundle, path, std::strlen(path));
}
inline quillbyte::file_list folder(const std::string &path) {
  return quillbyte::detail::folder(old_quillbyte_bundle, path.data(), path.size());
}
#if __cplusplus >= 201703L
inline quillbyte::file_list folder(std::string_view path) {
  return quillbyte::detail::folder(old_quillbyte_bundle, path.data(), path.size());
}
#endif

}  // namespace old
#endif /* __cplusplus */

#endif /* QUILLBYTE_BUNDLE_old_H */
