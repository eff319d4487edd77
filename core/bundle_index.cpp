// The index at the start of a bundle's data.
#include "bundle_index.h"

#include <string>

namespace quillbyte {

namespace {

// The index goes out in pieces of about this size, so that memory does not
// grow with it.
constexpr size_t kPieceSize = size_t{1} << 16;

void PutWord(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

BundleIndex::BundleIndex(const BundleList& list)
    : list_(list), offsets_(list.Count(), 0), sizes_(list.Count(), 0) {
  size_ = kBundleWordSize + uint64_t{kBundleEntrySize} * list.Count();
  for (size_t i = 0; i < list.Count(); ++i) size_ += list.NameLength(i) + 1;
}

void BundleIndex::Place(size_t i, uint32_t offset, uint32_t size) {
  offsets_[i] = offset;
  sizes_[i] = size;
}

bool BundleIndex::Emit(const std::function<bool(const char* bytes, size_t size)>& put) const {
  const size_t count = list_.Count();
  std::string piece;
  piece.reserve(kPieceSize + kBundleEntrySize);
  const auto flush = [&](size_t atLeast) {
    if (piece.size() < atLeast) return true;
    const bool sent = put(piece.data(), piece.size());
    piece.clear();
    return sent;
  };
  PutWord(piece, static_cast<uint32_t>(count));
  uint64_t name = kBundleWordSize + uint64_t{kBundleEntrySize} * count;
  for (size_t i = 0; i < count; ++i) {
    PutWord(piece, static_cast<uint32_t>(name));
    PutWord(piece, list_.NameLength(i));
    PutWord(piece, offsets_[i]);
    PutWord(piece, sizes_[i]);
    name += list_.NameLength(i) + 1;
    if (!flush(kPieceSize)) return false;
  }
  for (size_t i = 0; i < count; ++i) {
    piece.append(list_.NameData(i), list_.NameLength(i));
    piece.push_back('\0');
    if (!flush(kPieceSize)) return false;
  }
  return flush(1);
}

}  // namespace quillbyte
