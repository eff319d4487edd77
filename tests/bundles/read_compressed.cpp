// The C++ side of a bundle "web" written with --compress gzip: every file's
// text(), bytes() and read() into a buffer equal the file under FOLDER.
//   read_compressed_cpp FOLDER
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "web.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  int failures = 0;
  std::size_t count = 0;
  for (const quillbyte::file file : web::files()) {
    std::ifstream in(std::string(argv[1]) + "/" + file.path(), std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> buffer(file.original_size());
    std::size_t size = 0;
    const bool same = file.text() == want &&
                      file.bytes() == std::vector<unsigned char>(want.begin(), want.end()) &&
                      file.read(buffer.data(), buffer.size(), &size) == QUILLBYTE_READ_OK &&
                      std::string(buffer.begin(), buffer.begin() + static_cast<long>(size)) == want;
    if (!same) {
      std::printf("FAIL: %s (%s) read back differs\n", file.path(), file.encoding_name());
      ++failures;
    }
    ++count;
  }
  std::printf("%lu files read back in C++\n", static_cast<unsigned long>(count));
  return failures == 0 && count > 0 ? 0 : 1;
}
