// The index at the start of a bundle's data, which the bundle's header reads:
// where each file's name and bytes lie, as offsets from the data's first byte
// (so the module needs no relocations), in little-endian 32-bit words:
//   the number of files
//   one entry per file, in name order: name offset, name length, data offset,
//     data size
//   the names, each followed by a zero byte
// Each file's bytes follow in name order, each at a multiple of the alignment
// and, when asked, followed by one zero byte that its size leaves out. The
// index's length depends on the names only, never on the files' sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "bundle_list.h"

namespace quillbyte {

constexpr uint32_t kBundleWordSize = 4;
constexpr uint32_t kBundleEntrySize = 4 * kBundleWordSize;
// Where each word lies in an entry.
constexpr uint32_t kBundleNameOffsetField = 0;
constexpr uint32_t kBundleNameLengthField = 4;
constexpr uint32_t kBundleDataOffsetField = 8;
constexpr uint32_t kBundleDataSizeField = 12;

class BundleIndex {
 public:
  explicit BundleIndex(const BundleList& list);
  // Bytes from the count word to the last name's zero byte.
  uint64_t Size() const { return size_; }
  // Notes where file i's bytes start and how many there are.
  void Place(size_t i, uint32_t offset, uint32_t size);
  // The index as placed so far, in pieces of bounded size; stops when put
  // returns false, and returns what the last put returned.
  bool Emit(const std::function<bool(const char* bytes, size_t size)>& put) const;

 private:
  const BundleList& list_;
  uint64_t size_;
  std::vector<uint32_t> offsets_;
  std::vector<uint32_t> sizes_;
};

}  // namespace quillbyte
