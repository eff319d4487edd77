// The C++ side of facts_probe.c: the same lines, from the file class's
// accessors, for every file of the bundle named facts.
//   facts_probe_cpp FOLDER
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "facts.h"

// Built with FACTS_PROBE_DLL, a DLL for probe_host.c, as the C probe.
#ifdef FACTS_PROBE_DLL
extern "C" __declspec(dllexport) int facts_probe(const char *folder)
#else
static int facts_probe(const char *folder)
#endif
{
  const unsigned char *first = facts::at(0).data();
  for (const quillbyte::file &file : facts::files()) {
    std::ifstream in(std::string(folder) + "/" + file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<unsigned char> decoded = file.bytes();
    const bool same = in.is_open() && bytes == std::string(decoded.begin(), decoded.end());
    std::printf("%s\t%lu\t%ld\t%s\t%s\t", file.path(), static_cast<unsigned long>(file.size()),
                static_cast<long>(file.data() - first), same ? "same" : "differs", file.media_type());
    if (file.sha256() == nullptr) std::printf("-");
    for (int k = 0; file.sha256() != nullptr && k < 32; ++k) std::printf("%02x", file.sha256()[k]);
    std::printf("\t%s\t", file.etag() != nullptr ? file.etag() : "-");
    if (file.has_mtime()) {
      std::printf("%lld\n", file.mtime());
    } else {
      std::printf("-\n");
    }
  }
  std::fflush(stdout);
  return 0;
}

#ifndef FACTS_PROBE_DLL
int main(int argc, char **argv) {
  if (argc != 2) return 2;
  return facts_probe(argv[1]);
}
#endif
