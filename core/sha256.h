// A file's SHA-256, computed piece by piece as its bytes stream past, with
// the platform's own implementation (libcrypto elsewhere, CNG on Windows),
// which uses the processor's SHA instructions where it has them.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace quillbyte {

constexpr size_t kSha256Size = 32;
using Sha256Digest = std::array<unsigned char, kSha256Size>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Begins a new digest, forgetting whatever came before.
  bool Start(std::string& error);
  void Update(const void* data, size_t size);
  // The digest of everything given since Start; false with why when the
  // system failed at any step since.
  bool Finish(Sha256Digest& digest, std::string& error);

 private:
  struct State;
  State* state_;
};

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string HexOf(const Sha256Digest& digest);

// A strong HTTP entity tag for the bytes: the hexadecimal digest in double
// quotes, as a server sends it and a client returns it in If-None-Match.
std::string StrongEtagOf(const Sha256Digest& digest);

}  // namespace quillbyte
