// The index at the start of a bundle's data.
#include "bundle_index.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace quillbyte {

namespace {

// The index goes out in pieces of about this size, so that memory does not
// grow with it.
constexpr size_t kPieceSize = size_t{1} << 16;

// Appends value as four little-endian bytes, lowest first: 0x01020304 goes out as 04 03 02 01.
void PutWord(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Little-endian words into a fixed place: an entry's words are gathered and
// appended at once, as there is one entry for every file.
void PutWordAt(char* out, uint32_t value) {
  // Writes out[0] through out[3], so the caller must leave four bytes of room.
  for (int shift = 0; shift < 32; shift += 8) *out++ = static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace

// Sizes the index before any file is placed. For two files named "a" and "bc" with no extras, this
// is 16 + 2 * 48 + (1 + 1) + (2 + 1) = 117 bytes.
BundleIndex::BundleIndex(const BundleList& list, BundleIndexOptions options)
    : list_(list), options_(std::move(options)), slots_(list.Count()) {
  const size_t count = list.Count();
  size_ = kBundleHeadSize + uint64_t{kBundleEntrySize} * count;
  for (size_t i = 0; i < count; ++i) size_ += list.NameLength(i) + 1;
  namesEnd_ = size_;
  // Types is dropped unless TypeOf gives one index per file, so every entry's type word then stays
  // 0.
  if (options_.TypeOf.size() != count) options_.Types.clear();
  for (const std::string& type : options_.Types) {
    // A type's offset is counted from the data's start and lies after the names and any earlier
    // types.
    typeOffsets_.push_back(static_cast<uint32_t>(size_));
    size_ += type.size() + 1;
  }
  if (options_.Digests) {
    // Files never placed keep zero bytes here.
    digests_.assign(count * kBundleDigestSize, 0);
    size_ += uint64_t{kBundleDigestSize} * count;
  }
  if (options_.EtagLength > 0) {
    etags_.assign(count * options_.EtagLength, '\0');
    // Each ETag takes one byte more in the output than in etags_, for its zero byte.
    size_ += uint64_t{options_.EtagLength + 1} * count;
  }
}

// An identity entry with no digest or time. When digests or ETags are on, this overwrites file i's
// digest with zeros and its ETag with zero bytes, as BundleEntry's defaults are.
void BundleIndex::Place(size_t i, uint32_t offset, uint32_t size) {
  BundleEntry entry;
  entry.Offset = offset;
  entry.StoredSize = size;
  entry.OriginalSize = size;
  Place(i, entry);
}

void BundleIndex::Place(size_t i, const BundleEntry& entry) {
  Slot& slot = slots_[i];
  slot.Offset = entry.Offset;
  slot.StoredSize = entry.StoredSize;
  slot.OriginalSize = entry.OriginalSize;
  // Flags is rebuilt on each call, so placing a file again drops an earlier kBundleEntryHasTime.
  slot.Flags = static_cast<uint32_t>(entry.Encoding) & kBundleEncodingMask;
  if (options_.Times && entry.HasTime) {
    slot.Flags |= kBundleEntryHasTime;
    slot.Time = entry.Time;
  }
  if (options_.Digests)
    std::memcpy(&digests_[i * kBundleDigestSize], entry.Digest, kBundleDigestSize);
  if (options_.EtagLength > 0) {
    // Cuts or pads the ETag to exactly EtagLength. With EtagLength 8, "abc" becomes "abc" plus
    // five zero bytes, and "abcdefghij" becomes "abcdefgh".
    etags_.replace(i * options_.EtagLength, options_.EtagLength,
                   entry.Etag.substr(0, options_.EtagLength) +
                       std::string(options_.EtagLength -
                                       std::min<size_t>(entry.Etag.size(), options_.EtagLength),
                                   '\0'));
  }
}

bool BundleIndex::Emit(const std::function<bool(const char* bytes, size_t size)>& put) const {
  const size_t count = list_.Count();
  std::string piece;
  piece.reserve(kPieceSize + kBundleEntrySize);
  // Sends only once the piece holds atLeast bytes, so a piece may exceed kPieceSize by its last
  // append.
  const auto flush = [&](size_t atLeast) {
    if (piece.size() < atLeast) return true;
    const bool sent = put(piece.data(), piece.size());
    piece.clear();
    return sent;
  };
  uint32_t flags = 0;
  if (options_.Digests) flags |= kBundleHasDigests;
  if (options_.Times) flags |= kBundleHasTimes;
  PutWord(piece, static_cast<uint32_t>(count));
  PutWord(piece, kBundleFormat);
  PutWord(piece, flags);
  PutWord(piece, 0);
  // These running offsets must match the order in which the constructor counted the sections:
  // names, types, digests, then ETags.
  uint64_t name = kBundleHeadSize + uint64_t{kBundleEntrySize} * count;
  uint64_t digest = namesEnd_;
  for (const std::string& type : options_.Types) digest += type.size() + 1;
  const uint64_t etags = digest + (options_.Digests ? uint64_t{kBundleDigestSize} * count : 0);
  for (size_t i = 0; i < count; ++i) {
    const Slot& slot = slots_[i];
    const uint32_t words[] = {
        static_cast<uint32_t>(name),
        list_.NameLength(i),
        slot.Offset,
        slot.StoredSize,
        slot.OriginalSize,
        slot.Flags,
        options_.Types.empty() ? 0 : typeOffsets_[options_.TypeOf[i]],
        options_.Digests ? static_cast<uint32_t>(digest + kBundleDigestSize * i) : 0,
        options_.EtagLength > 0
            ? static_cast<uint32_t>(etags + uint64_t{options_.EtagLength + 1} * i)
            : 0,
        static_cast<uint32_t>(static_cast<uint64_t>(slot.Time) & 0xFFFFFFFFu),
        static_cast<uint32_t>(static_cast<uint64_t>(slot.Time) >> 32),
        0,
    };
    static_assert(sizeof words == kBundleEntrySize, "an entry is its words");
    char entry[kBundleEntrySize];
    for (size_t k = 0; k < sizeof words / sizeof words[0]; ++k) PutWordAt(entry + 4 * k, words[k]);
    piece.append(entry, sizeof entry);
    // Moves past this name and its zero byte to where the next name starts.
    name += list_.NameLength(i) + 1;
    if (!flush(kPieceSize)) return false;
  }
  for (size_t i = 0; i < count; ++i) {
    piece.append(list_.NameData(i), list_.NameLength(i));
    piece.push_back('\0');
    if (!flush(kPieceSize)) return false;
  }
  for (const std::string& type : options_.Types) {
    piece.append(type);
    piece.push_back('\0');
    if (!flush(kPieceSize)) return false;
  }
  for (size_t i = 0; options_.Digests && i < count; ++i) {
    piece.append(reinterpret_cast<const char*>(&digests_[i * kBundleDigestSize]),
                 kBundleDigestSize);
    if (!flush(kPieceSize)) return false;
  }
  for (size_t i = 0; options_.EtagLength > 0 && i < count; ++i) {
    piece.append(etags_, i * options_.EtagLength, options_.EtagLength);
    piece.push_back('\0');
    if (!flush(kPieceSize)) return false;
  }
  // Sends whatever is left. With nothing left, it returns true without calling put.
  return flush(1);
}

}  // namespace quillbyte
