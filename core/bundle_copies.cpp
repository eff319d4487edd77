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
  if (found != bySize_.end()) live_ = found->second;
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
    if (candidate.Size == size && seen_ == size) {
      copy = candidate;
      return true;
    }
  }
  return false;
}

void StoredCopies::Add(const StoredCopy& copy, const Sha256Digest* digest) {
  if (digest != nullptr) {
    byDigest_.emplace(std::make_pair(*digest, copy.Size), copy);
    return;
  }
  std::vector<StoredCopy>& sameSize = bySize_[copy.Size];
  if (sameSize.size() < kMostCandidates) sameSize.push_back(copy);
}

}  // namespace quillbyte
