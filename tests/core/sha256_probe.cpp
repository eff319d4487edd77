// Prints each file's SHA-256 as sha256sum does ("digest  path"), fed to the
// core's digest in pieces of uneven sizes, so that pieces that end inside a
// 64-byte block and cross blocks are all taken.
#include <cstdio>
#include <string>
#include <vector>

#include "sha256.h"

int main(int argc, char** argv) {
  static const size_t kPieces[] = {1, 63, 64, 65, 7, 4096, 100003, 3};
  quillbyte::Sha256 sha;
  std::vector<unsigned char> buffer(100003);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::FILE* file = std::fopen(argv[i], "rb");
    std::string error;
    if (file == nullptr || !sha.Start(error)) {
      std::fprintf(stderr, "%s: cannot read or start: %s\n", argv[i], error.c_str());
      status = 1;
      if (file != nullptr) std::fclose(file);
      continue;
    }
    for (size_t k = 0;; ++k) {
      const size_t got = std::fread(buffer.data(), 1, kPieces[k % 8], file);
      sha.Update(buffer.data(), got);
      if (got < kPieces[k % 8]) break;
    }
    std::fclose(file);
    quillbyte::Sha256Digest digest;
    if (!sha.Finish(digest, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
      status = 1;
      continue;
    }
    std::printf("%s  %s\n", quillbyte::HexOf(digest).c_str(), argv[i]);
  }
  return status;
}
