// The stored form of a bundle's files, made by a pool of worker threads.
#include "bundle_compress.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "file_platform.h"

namespace quillbyte {

namespace {

// The bytes all files in flight keep in memory together, as they are and
// compressed, before the rest of each goes to a temporary file; so that
// memory stays bounded whatever the core count, a file's share has a floor
// only as large as one piece.
constexpr size_t kMemoryBudget = size_t{16} << 20;
constexpr size_t kPieceSize = size_t{1} << 16;

// Temporary files are listed for removal on an interrupt in a list that one
// thread at a time may change.
std::mutex spillMutex;

// Whether packed bytes of a file of raw bytes save at least gain percent.
bool GainsEnough(uint64_t packed, uint64_t raw, unsigned gain) {
  return packed * 100 <= raw * (100 - gain);
}

class Deflater {
 public:
  explicit Deflater(int level) {
    std::memset(&stream_, 0, sizeof stream_);
    // 16 + 15: a gzip member with the largest window. The header names no
    // system and no time, so every platform writes the same bytes.
    ok_ = deflateInit2(&stream_, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (ok_) {
      std::memset(&header_, 0, sizeof header_);
      header_.os = 255;
      ok_ = deflateSetHeader(&stream_, &header_) == Z_OK;
    }
  }
  ~Deflater() { deflateEnd(&stream_); }
  bool Ok() const { return ok_; }
  // Compresses bytes (or, at the end, what is left) into out.
  bool Put(const unsigned char* bytes, size_t size, bool end, SpilledBytes& out,
           std::string& error) {
    stream_.next_in = const_cast<unsigned char*>(bytes);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      stream_.next_out = piece_;
      stream_.avail_out = sizeof piece_;
      const int result = deflate(&stream_, end ? Z_FINISH : Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR) {
        error = "the compression failed";
        return false;
      }
      const size_t made = sizeof piece_ - stream_.avail_out;
      if (made > 0 && !out.Put(piece_, made, error)) return false;
      if (end ? result == Z_STREAM_END : stream_.avail_out != 0) return true;
    }
  }

 private:
  z_stream stream_;
  gz_header header_;
  bool ok_ = false;
  unsigned char piece_[kPieceSize];
};

}  // namespace

bool SpilledBytes::Put(const unsigned char* bytes, size_t size, std::string& error) {
  size_ += size;
  if (!spill_) {
    const size_t room = memoryBound_ - memory_.size();
    const size_t kept = size < room ? size : room;
    memory_.insert(memory_.end(), bytes, bytes + kept);
    bytes += kept;
    size -= kept;
    if (size == 0) return true;
    std::lock_guard<std::mutex> lock(spillMutex);
    spill_.reset(new PendingFile);
    if (!spill_->Create(spillBeside_ + ".spill", error)) return false;
  }
  return spill_->Write(bytes, size, error);
}

bool SpilledBytes::AppendTo(PendingFile& out, std::string& error) {
  if (!out.Write(memory_.data(), memory_.size(), error)) return false;
  if (!spill_) return true;
  // Closed first: Windows lets no second handle read a file open for writing.
  {
    std::lock_guard<std::mutex> lock(spillMutex);
    if (!spill_->Finish(Durability::Unsynced, error)) return false;
  }
  SourceReader reader;
  uint64_t count = 0;
  return reader.OpenRegular(spill_->TemporaryName(), error) &&
         out.AppendSource(reader, size_ - memory_.size(), count, error);
}

void SpilledBytes::Drop() {
  std::vector<unsigned char>().swap(memory_);
  if (spill_) {
    std::lock_guard<std::mutex> lock(spillMutex);
    spill_.reset();
  }
  size_ = 0;
}

unsigned DefaultThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

StoredFiles::StoredFiles(size_t count,
                         std::function<bool(size_t, SourceReader&, std::string&)> opener,
                         const CompressOptions& options, uint64_t limit, std::string spillBeside,
                         const std::atomic<bool>* stop)
    : count_(count),
      opener_(std::move(opener)),
      options_(options),
      limit_(limit),
      spillBeside_(std::move(spillBeside)),
      stop_(stop) {
  const unsigned threads = options.Threads != 0 ? options.Threads : DefaultThreadCount();
  window_ = size_t{threads} * 2;
  memoryBound_ = std::max(kPieceSize, kMemoryBudget / (2 * window_));
  slots_.resize(window_);
  ready_.assign(window_, false);
  for (unsigned t = 0; t < threads && t < count; ++t) workers_.emplace_back([this] { Work(); });
}

StoredFiles::~StoredFiles() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

StoredFile& StoredFiles::Take(size_t i) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return ready_[i % window_]; });
  return *slots_[i % window_];
}

void StoredFiles::Release(size_t i) {
  std::unique_ptr<StoredFile> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done = std::move(slots_[i % window_]);
    ready_[i % window_] = false;
    released_ = i + 1;
  }
  changed_.notify_all();
}

void StoredFiles::Work() {
  for (;;) {
    size_t i = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock,
                    [&] { return ending_ || (next_ < count_ && next_ < released_ + window_); });
      if (ending_) return;
      i = next_++;
    }
    std::unique_ptr<StoredFile> file(new StoredFile(spillBeside_, memoryBound_));
    Store(i, *file);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[i % window_] = std::move(file);
      ready_[i % window_] = true;
    }
    changed_.notify_all();
  }
}

void StoredFiles::Store(size_t i, StoredFile& file) {
  std::string& error = file.Error;
  SourceReader source;
  if (!opener_(i, source, error)) {
    file.SourceFault = true;
    return;
  }
  const uint64_t known = source.KnownSize();
  if (known > limit_) {
    error = SourceTooLarge(source.Path());
    file.SourceFault = true;
    return;
  }
  std::unique_ptr<Deflater> deflater;
  if (options_.Method == BundleEncoding::Gzip) {
    deflater.reset(new Deflater(options_.Level));
    if (!deflater->Ok()) {
      error = "the compression could not start: too little memory";
      return;
    }
  }
  Sha256 sha;
  if (options_.Digests && !sha.Start(error)) return;
  std::vector<unsigned char> piece(kPieceSize);
  uint64_t total = 0;
  for (;;) {
    if ((stop_ != nullptr && stop_->load(std::memory_order_relaxed)) || ending_) {
      error = kStopped;
      return;
    }
    size_t got = 0;
    if (!source.Read(piece.data(), piece.size(), got, error)) {
      file.SourceFault = true;
      return;
    }
    if (got == 0) break;
    total += got;
    if (total > limit_) {
      error = SourceTooLarge(source.Path());
      file.SourceFault = true;
      return;
    }
    if (options_.Digests) sha.Update(piece.data(), got);
    if (!file.Raw.Put(piece.data(), got, error)) return;
    if (!deflater) continue;
    if (!deflater->Put(piece.data(), got, false, file.Packed, error)) return;
    // Past what the whole file may take to gain enough: no use going on.
    if (!GainsEnough(file.Packed.Size(), known > total ? known : total, options_.MinGain)) {
      deflater.reset();
      file.Packed.Drop();
    }
  }
  if (total < known) {
    error = SourceBecameShorter(source.Path());
    file.SourceFault = true;
    return;
  }
  if (options_.Digests && !sha.Finish(file.Digest, error)) return;
  if (deflater && total > 0) {
    if (!deflater->Put(nullptr, 0, true, file.Packed, error)) return;
    if (GainsEnough(file.Packed.Size(), total, options_.MinGain)) {
      file.Encoding = options_.Method;
      file.Raw.Drop();
    }
  }
  if (file.Encoding == BundleEncoding::Identity) file.Packed.Drop();
  file.OriginalSize = total;
  file.Ok = true;
}

}  // namespace quillbyte
