// A C++ program using the header: the count is a constant expression, the
// data is reachable from C++ code, and both match the source file.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "embedded.h"

#define PASTE(a, b) a##b
#define NAME(a, b) PASTE(a, b)
#define SIZE NAME(LABEL, _size)

constexpr auto kSize = SIZE;
static_assert(kSize > 0, "the count is known at compile time");
static std::array<unsigned char, kSize> copy;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream source(argv[1], std::ios::binary);
  const std::vector<unsigned char> want((std::istreambuf_iterator<char>(source)),
                                        std::istreambuf_iterator<char>());
  std::copy(LABEL, LABEL + kSize, copy.begin());
  if (want.size() != kSize || !std::equal(copy.begin(), copy.end(), want.begin())) {
    std::printf("FAIL: %lu bytes in the source, %lu declared, or the bytes differ\n",
                static_cast<unsigned long>(want.size()), static_cast<unsigned long>(kSize));
    return 1;
  }
  std::printf("ok: C++ sees %lu bytes\n", static_cast<unsigned long>(kSize));
  return 0;
}
