// The C++ side of a bundle's header, as a C++ program uses it (built from
// C++11 on, without exceptions): find by std::string, C string and, from
// C++17, string_view; absence tested as a bool; every file and a folder's
// files iterated in path order; the bytes through begin()/end().
//   check_bundle_cpp FOLDER MANIFEST
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "assets.h"
#include "more.h"

namespace {

int failures = 0;

void Fail(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  ++failures;
}

std::vector<std::string> PathsOf(const quillbyte::file_list& files) {
  std::vector<std::string> paths;
  for (quillbyte::file_list::iterator it = files.begin(); it != files.end(); ++it) {
    paths.push_back((*it).path());
  }
  return paths;
}

std::vector<std::string> Under(const std::vector<std::string>& paths, const std::string& folder) {
  std::vector<std::string> under;
  for (const std::string& path : paths) {
    if (path.compare(0, folder.size(), folder) == 0) under.push_back(path);
  }
  return under;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: check_bundle_cpp FOLDER MANIFEST\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::string> manifest;
  std::ifstream list(argv[2]);
  for (std::string line; std::getline(list, line);) manifest.push_back(line);

  for (const std::string& path : manifest) {
    std::ifstream in((folder + "/" + path).c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string want = bytes.str();
    const quillbyte::file file = assets::find(path);
    if (!file) {
      Fail("not found: " + path);
      continue;
    }
    if (file.size() != want.size() || std::string(file.begin(), file.end()) != want) {
      Fail("bytes differ: " + path);
    }
    if (assets::find(path.c_str()).data() != file.data()) Fail("C string lookup: " + path);
#if __cplusplus >= 201703L
    // A view that is not zero-terminated where the path ends.
    const std::string longer = path + "/more";
    if (assets::find(std::string_view(longer).substr(0, path.size())).view() != want) {
      Fail("string_view lookup: " + path);
    }
#endif
  }

  if (PathsOf(assets::files()) != manifest) Fail("files() lists another set or order");
  if (assets::files().size() != assets::count()) Fail("files().size()");
  const std::vector<std::string> img = Under(manifest, "img/");
  if (img.empty()) Fail("the manifest has nothing under img/");
  struct {
    const char* folder;
    std::vector<std::string> want;
  } const folders[] = {
      {"img", img},
      {"img/", img},
      {"img/sub folder", Under(manifest, "img/sub folder/")},
      {"im", {}},
      {"img/logo.png", {}},
      {"", manifest},
  };
  for (const auto& c : folders) {
    if (PathsOf(assets::folder(c.folder)) != c.want) Fail(std::string("folder(") + c.folder + ")");
    if (PathsOf(assets::folder(std::string(c.folder))) != c.want) {
      Fail(std::string("folder(std::string ") + c.folder + ")");
    }
  }
  const quillbyte::file_list files = assets::files();
  if (files[files.size()] || !files[0] || std::string(files[0].path()) != manifest[0]) {
    Fail("file_list[]");
  }
  for (const char* missing : {"", "img", "img/", "missing", "IMG/LOGO.PNG"}) {
    if (assets::find(missing)) Fail(std::string("found the missing ") + missing);
    if (assets::find(std::string(missing)).data() != nullptr) Fail(std::string("data of ") + missing);
  }
  // A null path finds nothing and lists nothing; the compiler is not told it is null.
  const char* none = argv[argc];  // nullptr
  if (assets::find(none) || !assets::folder(none).empty()) Fail("the null path");
  if (more::count() != 1 || more::find("logo.png").size() != 5) Fail("the second bundle");
  std::vector<unsigned char> copied;
  std::copy(more::find("logo.png").begin(), more::find("logo.png").end(),
            std::back_inserter(copied));
  if (std::string(copied.begin(), copied.end()) != "other") Fail("the second bundle's bytes");

  if (failures > 0) return 1;
  std::printf("ok: %lu files through the C++ interface\n", static_cast<unsigned long>(manifest.size()));
  return 0;
}
