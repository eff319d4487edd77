// The copies a bundle has stored so far.
#include "bundle_copies.h"

#include <cstring>

namespace quillbyte {

StoredCopies::StoredCopies(ReadBack readBack) : readBack_(std::move(readBack)) {}

void StoredCopies::Begin(uint64_t expectedSize, bool digested) {
  live_.clear();
  seen_ = 0;
  // A digest finds the copy without comparing; a file whose size the system
  // did not give has none of its own size to compare with either.
  if (digested) return;
  const auto found = bySize_.find(expectedSize);
  if (found == bySize_.end()) return;
  // Only bytes stored as they are compare with bytes as read.
  for (const StoredCopy& copy : found->second) {
    if (copy.Encoding == 0) live_.push_back(copy);
  }
}

bool StoredCopies::See(const char* bytes, size_t size, std::string& error) {
  if (live_.empty() || size == 0) return true;
  if (stored_.size() < size) stored_.resize(size);
  size_t kept = 0;
  for (const StoredCopy& copy : live_) {
    // A file longer than the copy is not it (it grew since its size was
    // taken); neither is one whose bytes differ.
    if (seen_ + size > copy.Size) continue;
    if (!readBack_(copy.Offset + static_cast<uint32_t>(seen_), stored_.data(), size, error)) {
      return false;
    }
    if (std::memcmp(stored_.data(), bytes, size) == 0) live_[kept++] = copy;
  }
  live_.resize(kept);
  seen_ += size;
  return true;
}

bool StoredCopies::Match(uint64_t size, const Sha256Digest* digest, StoredCopy& copy) const {
  if (size > UINT32_MAX) return false;
  if (digest != nullptr) {
    const auto found = byDigest_.find({*digest, static_cast<uint32_t>(size)});
    if (found == byDigest_.end()) return false;
    copy = found->second;
    return true;
  }
  for (const StoredCopy& candidate : live_) {
    if (candidate.OriginalSize == size && seen_ == size) {
      copy = candidate;
      return true;
    }
  }
  return false;
}

bool StoredCopies::FindWritten(const StoredCopy& written, StoredCopy& copy, bool& found,
                               std::string& error) {
  found = false;
  const auto sameSize = bySize_.find(written.OriginalSize);
  if (sameSize == bySize_.end()) return true;
  constexpr size_t kPiece = size_t{1} << 16;
  stored_.resize(kPiece);
  written_.resize(kPiece);
  for (const StoredCopy& candidate : sameSize->second) {
    if (candidate.Size != written.Size || candidate.Encoding != written.Encoding) continue;
    bool same = true;
    for (uint32_t at = 0; same && at < written.Size; at += kPiece) {
      const size_t size = written.Size - at < kPiece ? written.Size - at : kPiece;
      if (!readBack_(candidate.Offset + at, stored_.data(), size, error) ||
          !readBack_(written.Offset + at, written_.data(), size, error)) {
        return false;
      }
      same = std::memcmp(stored_.data(), written_.data(), size) == 0;
    }
    if (same) {
      copy = candidate;
      found = true;
      return true;
    }
  }
  return true;
}

void StoredCopies::Add(const StoredCopy& copy, const Sha256Digest* digest) {
  if (digest != nullptr) {
    byDigest_.emplace(std::make_pair(*digest, copy.OriginalSize), copy);
    return;
  }
  std::vector<StoredCopy>& sameSize = bySize_[copy.OriginalSize];
  if (sameSize.size() < kMostCandidates) sameSize.push_back(copy);
}

}  // namespace quillbyte
