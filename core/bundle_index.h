// The index at the start of a bundle's data, which the bundle's header reads:
// where each file's name and bytes lie, as offsets from the data's first byte
// (so the module needs no relocations), in little-endian 32-bit words:
//   the head: the number of files, the format's version (kBundleFormat), the
//     bundle's flags (kBundleHas...), a word kept zero
//   one entry per file, in name order, kBundleEntrySize bytes each (the
//     fields below): name offset and length, stored bytes' offset and size,
//     original size, flags (the encoding in the low byte), the offsets of the
//     media type, the SHA-256 digest and the ETag (0: not recorded), the
//     modification time in seconds since 1970 (low word, then high word; only
//     when the entry's kBundleEntryHasTime flag is set), a word kept zero
//   the names, each followed by a zero byte
//   the extras: the distinct media types (each followed by a zero byte), then
//     per file with a digest its 32 bytes, then per file with an ETag its text
//     and a zero byte
// Each file's bytes follow in name order, each at a multiple of the alignment
// and, when asked, followed by one zero byte that its size leaves out. The
// index's length depends on the names and the bundle's options only, never on
// the files' contents or sizes, so it is written ahead and filled in after.
// A new version of this layout changes kBundleFormat and with it the
// bundle's symbol, so that a header never reads an index it does not know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bundle_list.h"

namespace quillbyte {

constexpr uint32_t kBundleFormat = 2;
constexpr uint32_t kBundleWordSize = 4;
constexpr uint32_t kBundleHeadSize = 4 * kBundleWordSize;
constexpr uint32_t kBundleEntrySize = 12 * kBundleWordSize;
// Where each word lies in the head.
constexpr uint32_t kBundleCountField = 0;
constexpr uint32_t kBundleFormatField = 4;
constexpr uint32_t kBundleFlagsField = 8;
// The bundle's flags: what its entries may record.
constexpr uint32_t kBundleHasDigests = 1u << 0;
constexpr uint32_t kBundleHasTimes = 1u << 1;
// Where each word lies in an entry.
constexpr uint32_t kBundleNameOffsetField = 0;
constexpr uint32_t kBundleNameLengthField = 4;
constexpr uint32_t kBundleDataOffsetField = 8;
constexpr uint32_t kBundleDataSizeField = 12;
constexpr uint32_t kBundleOriginalSizeField = 16;
constexpr uint32_t kBundleEntryFlagsField = 20;
constexpr uint32_t kBundleTypeField = 24;
constexpr uint32_t kBundleDigestField = 28;
constexpr uint32_t kBundleEtagField = 32;
constexpr uint32_t kBundleTimeLowField = 36;
constexpr uint32_t kBundleTimeHighField = 40;
// An entry's flags: the encoding of its stored bytes in the low byte.
constexpr uint32_t kBundleEncodingMask = 0xFF;
constexpr uint32_t kBundleEntryHasTime = 1u << 8;
constexpr uint32_t kBundleDigestSize = 32;

// How a file's bytes are stored. Each entry says its own, so that methods
// can be added without a new layout.
enum class BundleEncoding : uint32_t { Identity = 0, Gzip = 1 };

// What a bundle records beside each file's bytes, known before any file is
// read: it fixes the index's length.
struct BundleIndexOptions {
  bool Digests = false;     // a SHA-256 digest per file
  uint32_t EtagLength = 0;  // the ETag text's length per file; 0: none
  bool Times = false;       // a modification time per file
  // The distinct media types, and file i's as an index into them; both empty
  // when no types are recorded.
  std::vector<std::string> Types;
  std::vector<uint32_t> TypeOf;
};

// One file's place and what was recorded about it.
struct BundleEntry {
  uint32_t Offset = 0;        // of the stored bytes, from the data's start
  uint32_t StoredSize = 0;    // bytes as stored
  uint32_t OriginalSize = 0;  // bytes once decoded
  BundleEncoding Encoding = BundleEncoding::Identity;
  unsigned char Digest[kBundleDigestSize] = {0};  // when the bundle has digests
  std::string Etag;  // EtagLength characters, when the bundle has ETags
  bool HasTime = false;
  int64_t Time = 0;  // seconds since 1970, when HasTime
};

class BundleIndex {
 public:
  explicit BundleIndex(const BundleList& list, BundleIndexOptions options = {});
  // Bytes from the head to the extras' end.
  uint64_t Size() const { return size_; }
  // Notes where file i's bytes start and how many there are, stored as they are.
  void Place(size_t i, uint32_t offset, uint32_t size);
  // Notes everything about file i.
  void Place(size_t i, const BundleEntry& entry);
  // The index as placed so far, in pieces of bounded size; stops when put
  // returns false, and returns what the last put returned.
  bool Emit(const std::function<bool(const char* bytes, size_t size)>& put) const;

 private:
  // The fixed part of an entry; the digest and ETag go to their own lists.
  struct Slot {
    uint32_t Offset = 0, StoredSize = 0, OriginalSize = 0, Flags = 0;
    int64_t Time = 0;
  };
  const BundleList& list_;
  BundleIndexOptions options_;
  uint64_t size_;
  uint64_t namesEnd_;  // where the extras start
  std::vector<uint32_t> typeOffsets_;
  std::vector<Slot> slots_;
  std::vector<unsigned char> digests_;  // kBundleDigestSize per file, when recorded
  std::string etags_;                   // EtagLength per file, when recorded
};

}  // namespace quillbyte
