// The stored form of a bundle's files: each read once, and compressed while
// its bytes stream when the bundle asks for it, on a bounded pool of worker
// threads. Whatever the number of threads, the files come out in their
// order and with the same bytes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bundle_index.h"
#include "file_io.h"
#include "sha256.h"

namespace quillbyte {

constexpr int kMinCompressLevel = 1;
constexpr int kMaxCompressLevel = 9;
// Level 9 stores well under 1 % less than 6 on source trees and web assets,
// for nearly twice the time; see doc/bundles.md for the figures.
constexpr int kDefaultCompressLevel = 6;
constexpr unsigned kDefaultMinGain = 10;

struct CompressOptions {
  BundleEncoding Method = BundleEncoding::Identity;
  int Level = kDefaultCompressLevel;
  unsigned MinGain = kDefaultMinGain;  // percent a file must shrink by to be stored compressed
  unsigned Threads = 0;                // 0: one per core
  bool Digests = false;                // each file's SHA-256 of its bytes as read
};

// Bytes kept for later in memory up to a bound, beyond it in a temporary
// file beside spillBeside, so that memory stays bounded whatever the size.
class SpilledBytes {
 public:
  SpilledBytes(std::string spillBeside, size_t memoryBound)
      : spillBeside_(std::move(spillBeside)), memoryBound_(memoryBound) {}
  ~SpilledBytes() { Drop(); }
  SpilledBytes(const SpilledBytes&) = delete;
  SpilledBytes& operator=(const SpilledBytes&) = delete;
  bool Put(const unsigned char* bytes, size_t size, std::string& error);
  uint64_t Size() const { return size_; }
  // Appends every byte kept to out.
  bool AppendTo(PendingFile& out, std::string& error);
  // Forgets the bytes and removes the temporary file.
  void Drop();

 private:
  std::string spillBeside_;
  size_t memoryBound_;
  std::vector<unsigned char> memory_;
  std::unique_ptr<PendingFile> spill_;
  uint64_t size_ = 0;
};

// One file as it is to be stored: its bytes as they are and, while that
// may still gain enough, compressed; in the end one of the two.
struct StoredFile {
  StoredFile(const std::string& spillBeside, size_t memoryBound)
      : Raw(spillBeside, memoryBound), Packed(spillBeside, memoryBound) {}
  bool Ok = false;
  std::string Error;         // when not Ok
  bool SourceFault = false;  // Error is the source's (opening, reading, its size) and names it
  BundleEncoding Encoding = BundleEncoding::Identity;
  uint64_t OriginalSize = 0;
  Sha256Digest Digest{};  // when the options ask for digests
  SpilledBytes Raw;
  SpilledBytes Packed;
  SpilledBytes& Stored() { return Encoding == BundleEncoding::Identity ? Raw : Packed; }
};

// Reads the sources 0..count-1 ahead of the writer, a bounded number at a
// time, and hands them over in order.
class StoredFiles {
 public:
  // opener opens source i; limit is the most bytes a source may hold.
  StoredFiles(size_t count, std::function<bool(size_t, SourceReader&, std::string&)> opener,
              const CompressOptions& options, uint64_t limit, std::string spillBeside,
              const std::atomic<bool>* stop);
  ~StoredFiles();
  // Waits for source i, the one after the last taken; valid until Release().
  StoredFile& Take(size_t i);
  // Done with the source last taken: its room goes to the next.
  void Release(size_t i);

 private:
  void Work();
  void Store(size_t i, StoredFile& file);

  const size_t count_;
  std::function<bool(size_t, SourceReader&, std::string&)> opener_;
  const CompressOptions options_;
  const uint64_t limit_;
  const std::string spillBeside_;
  const std::atomic<bool>* stop_;
  size_t window_ = 1;
  size_t memoryBound_ = 0;  // of each file's kept bytes, as they are and compressed
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;      // the next source a worker takes up
  size_t released_ = 0;  // sources the writer is done with
  std::atomic<bool> ending_{false};
  std::vector<std::unique_ptr<StoredFile>> slots_;  // source i in slot i % window_
  std::vector<bool> ready_;
  std::vector<std::thread> workers_;
};

// The threads a pool of workers gets by default: the machine's cores.
unsigned DefaultThreadCount();

}  // namespace quillbyte
