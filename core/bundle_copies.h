// The copies a bundle has stored so far, so that a file whose bytes repeat
// an earlier one's is stored once: the index points both paths at one copy.
// With digests, a copy is found by its digest and size; without, the files of
// equal size are candidates, and the new file's bytes are compared with each
// candidate's stored bytes as they stream, so no file is read twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sha256.h"

namespace quillbyte {

// A file's bytes as stored: where in the bundle's data, how many, and what
// they decode to.
struct StoredCopy {
  uint32_t Offset = 0;
  uint32_t Size = 0;
  uint32_t OriginalSize = 0;
  uint32_t Encoding = 0;  // a BundleEncoding; 0 is the bytes as they are
};

class StoredCopies {
 public:
  // Reads size stored bytes at offset of the bundle's data; false with error
  // set when it cannot.
  using ReadBack =
      std::function<bool(uint32_t offset, void* data, size_t size, std::string& error)>;

  explicit StoredCopies(ReadBack readBack);

  // Starts on a new file whose size the system gives as expectedSize (0 when
  // unknown); digested says that its digest will be given to Match.
  void Begin(uint64_t expectedSize, bool digested);
  // Whether the new file's bytes must be shown to See (there are candidates).
  bool Watching() const { return !live_.empty(); }
  // The next bytes of the new file; false with error when a copy cannot be
  // read back.
  bool See(const char* bytes, size_t size, std::string& error);
  // Once the new file has ended at size bytes: the earlier copy that holds
  // exactly its bytes, if any. digest is the file's, or null.
  bool Match(uint64_t size, const Sha256Digest* digest, StoredCopy& copy) const;
  // For files that were not shown to See (stored in another form, such as
  // compressed): the earlier copy of the same sizes and encoding whose stored
  // bytes equal those just written; found says whether there is one.
  bool FindWritten(const StoredCopy& written, StoredCopy& copy, bool& found, std::string& error);
  // Notes the new file as stored at copy (when Match found none).
  void Add(const StoredCopy& copy, const Sha256Digest* digest);

 private:
  // Candidates compared per file: enough for the few copies one size has in
  // a real tree, few enough that many files of one size stay quick.
  static constexpr size_t kMostCandidates = 8;

  ReadBack readBack_;
  std::unordered_map<uint64_t, std::vector<StoredCopy>> bySize_;
  std::map<std::pair<Sha256Digest, uint32_t>, StoredCopy> byDigest_;
  std::vector<StoredCopy> live_;  // candidates whose bytes matched so far
  uint64_t seen_ = 0;             // bytes of the new file compared so far
  std::vector<char> stored_;      // a piece read back
  std::vector<char> written_;     // a piece of the new file's stored bytes
};

}  // namespace quillbyte
