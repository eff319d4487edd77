// The walk of a bundle's folders on real trees: folders reached through links
// more than once, and trees deeper than a small thread stack would hold if
// the walk took stack for each level.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "assembly.h"
#include "bundle_list.h"
#include "test_files.h"

namespace fs = std::filesystem;
using quillbyte::AssemblyReport;
using quillbyte::AssemblyRequest;

namespace {

using test_files::Put;
using test_files::Snapshot;

class FolderWalkTest : public test_files::InFreshFolder {};

#ifndef _WIN32
AssemblyRequest Request(const std::vector<quillbyte::BundleSource>& sources) {
  AssemblyRequest request;
  request.Bundle.emplace();
  request.Bundle->BundleName = "assets";
  request.TargetName = "x86_64-linux";
  request.Bundle->Sources = sources;
  return request;
}
#endif

std::vector<std::string> StoredNames(const quillbyte::BundleList& list) {
  std::vector<std::string> names;
  for (size_t i = 0; i < list.Count(); ++i) names.push_back(list.Name(i));
  return names;
}

#ifdef _WIN32
DWORD WINAPI RunWork(LPVOID work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}
#endif

// Runs work on a thread of its own whose stack is only stackBytes large, and
// waits for it: a walk that took stack for each level overflows it on a deep
// tree and ends the test program.
void RunOnSmallStack(size_t stackBytes, const std::function<void()>& work) {
#ifdef _WIN32
  HANDLE thread =
      CreateThread(nullptr, stackBytes, RunWork, const_cast<std::function<void()>*>(&work),
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
  const auto run = [](void* parameter) -> void* {
    (*static_cast<const std::function<void()>*>(parameter))();
    return nullptr;
  };
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
#endif
}

// A folder chain too deep for the usual path calls on Windows: made and
// removed one level at a time through the long-path form there.
#ifdef _WIN32
std::wstring LongForm(const std::string& relative) {
  std::wstring path =
      L"\\\\?\\" + fs::current_path().wstring() + L"\\" + fs::u8path(relative).wstring();
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}
#endif

void MakeFolder(const std::string& path) {
#ifdef _WIN32
  ASSERT_TRUE(CreateDirectoryW(LongForm(path).c_str(), nullptr)) << path.substr(0, 80);
#else
  ASSERT_TRUE(fs::create_directory(path)) << path.substr(0, 80);
#endif
}

void PutFile(const std::string& path, const std::string& content) {
#ifdef _WIN32
  HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &put, nullptr);
  CloseHandle(file);
  ASSERT_EQ(put, content.size());
#else
  Put(path, content);
#endif
}

void RemoveChain(const std::string& top, int levels, const std::string& file) {
  std::string path = top;
  for (int level = 0; level < levels; ++level) path += "/d";
#ifdef _WIN32
  DeleteFileW(LongForm(path + "/" + file).c_str());
  for (int level = 0; level <= levels; ++level) {
    RemoveDirectoryW(LongForm(path).c_str());
    path.resize(path.size() - 2);
  }
#else
  fs::remove(path + "/" + file);
  for (int level = 0; level <= levels; ++level) {
    fs::remove(path);
    path.resize(path.size() - 2);
  }
#endif
}

}  // namespace

// Each level is one folder "d" below the last, the file at the bottom. The
// chain stays below the 4,096 bytes a Linux path may have. Under Wine, where
// making each level looks through the whole path again and takes minutes for
// a long chain, it is shorter; Wine gives a thread more stack than asked for,
// so there the test shows that a deep tree is walked, not the stack it takes.
TEST_F(FolderWalkTest, WalksATreeThousandsOfLevelsDeepOnASmallStack) {
#ifdef _WIN32
  constexpr int kLevels = 300;
  constexpr size_t kStack = size_t{64} << 10;
#else
  constexpr int kLevels = 1800;
  constexpr size_t kStack = size_t{256} << 10;
#endif
  std::string path = "web";
  MakeFolder(path);
  for (int level = 0; level < kLevels; ++level) {
    path += "/d";
    MakeFolder(path);
  }
  PutFile(path + "/deep.txt", "at the bottom");
  std::string stored;
  for (int level = 0; level < kLevels; ++level) stored += "d/";
  stored += "deep.txt";

  quillbyte::BundleList list;
  std::string error;
  bool listed = false;
  RunOnSmallStack(kStack, [&] { listed = quillbyte::ListBundle({{"web", ""}}, {}, list, error); });
  EXPECT_TRUE(listed) << error;
  EXPECT_EQ(StoredNames(list), std::vector<std::string>{stored});
  EXPECT_EQ(list.Folders().size(), static_cast<size_t>(kLevels + 1));
  RemoveChain("web", kLevels, "deep.txt");
}

#ifndef _WIN32
// A folder that links make reachable by a second way would be stored twice;
// links that each lead twice to the next level would store 2^levels copies.
// Refused, naming both ways, and nothing is written.
TEST_F(FolderWalkTest, RefusesAFolderReachedTwiceThroughLinks) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"a second link to a folder of the tree",
       [] { fs::create_directory_symlink("img", "web/alias"); }},
      {"a link to a folder below one beside it",
       [] {
         Put("web/a/deeper/f.txt", "x");
         fs::create_directory_symlink("../a/deeper", "web/img/shortcut");
       }},
      {"two links to one folder outside the tree",
       [] {
         Put("shared/s.txt", "x");
         fs::create_directory_symlink("../shared", "web/one");
         fs::create_directory_symlink("../../shared", "web/img/two");
       }},
      {"a diamond: each level links twice to the next",
       [] {
         for (int level = 0; level < 12; ++level) {
           const std::string here = level == 0 ? "web" : "level" + std::to_string(level);
           const std::string next = "level" + std::to_string(level + 1);
           Put(next + "/f.txt", "x");
           fs::create_directory_symlink("../" + next, here + "/left");
           fs::create_directory_symlink("../" + next, here + "/right");
         }
       }},
  };
  const std::regex message(
      "cannot bundle '([^']+)': it is the folder '([^']+)' again, reached a second way through "
      "symbolic links; its files would be stored twice.*");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"web", "shared", "level1"}) fs::remove_all(folder);
    for (int level = 2; level <= 12; ++level) fs::remove_all("level" + std::to_string(level));
    Put("web/index.html", "<html></html>");
    Put("web/img/logo.png", "logo");
    c.prepare();
    const auto before = Snapshot(".");
    const AssemblyReport report = Assemble(Request({{"web", ""}}));
    EXPECT_FALSE(report.Succeeded);
    std::smatch found;
    if (!std::regex_match(report.Failure, found, message)) {
      ADD_FAILURE() << "the message: " << report.Failure.substr(0, 300);
      continue;
    }
    // Two different paths that are the one folder.
    EXPECT_NE(found[1].str(), found[2].str());
    EXPECT_TRUE(fs::equivalent(found[1].str(), found[2].str())) << report.Failure;
    EXPECT_EQ(Snapshot("."), before);
  }
}

// What links may still do: lead once to a folder outside, lead twice to one
// file, and a folder may be given twice under two prefixes. A link to a
// folder that holds it stays a cycle.
TEST_F(FolderWalkTest, FollowsLinksThatReachEachFolderOnce) {
  Put("web/index.html", "<html></html>");
  Put("outside/o.txt", "o");
  Put("notes.txt", "n");
  fs::create_directory_symlink("../outside", "web/out");
  fs::create_symlink("../notes.txt", "web/first.txt");
  fs::create_symlink("../notes.txt", "web/second.txt");
  quillbyte::BundleList list;
  std::string error;
  ASSERT_TRUE(quillbyte::ListBundle({{"web", ""}, {"web", "copy"}}, {}, list, error)) << error;
  const std::vector<std::string> want = {
      "copy/first.txt", "copy/index.html", "copy/out/o.txt", "copy/second.txt",
      "first.txt",      "index.html",      "out/o.txt",      "second.txt",
  };
  EXPECT_EQ(StoredNames(list), want);

  fs::create_directory_symlink("../web", "web/out/back");
  EXPECT_FALSE(quillbyte::ListBundle({{"web", ""}}, {}, list, error));
  EXPECT_EQ(error,
            "cannot bundle 'web/out/back': a symbolic link leads back to the folder 'web' that "
            "holds it (a link cycle)");
}
#endif

// A size the walk takes from a folder's listing must be the file's own: the
// check that a bundle fits its module relies on it instead of asking for
// each file by its path again.
TEST_F(FolderWalkTest, SizesFromTheListingAreTheFilesOwn) {
  const std::vector<std::pair<std::string, size_t>> files = {
      {"tree/empty", 0},
      {"tree/small.txt", 5},
      {"tree/sub/large.bin", 70000},
      {"tree/sub/deeper/\xC3\xA9t\xC3\xA9.dat", 4097},
  };
  for (const auto& [name, size] : files) Put(fs::u8path(name), std::string(size, 'x'));
  quillbyte::BundleList list;
  std::string error;
  ASSERT_TRUE(quillbyte::ListBundle({{"tree", ""}}, {}, list, error)) << error;
  ASSERT_EQ(list.Count(), files.size());
  size_t known = 0;
  for (size_t i = 0; i < list.Count(); ++i) {
    uint64_t size = 0;
    if (!list.WalkedSize(i, size)) continue;
    ++known;
    EXPECT_EQ(size, fs::file_size(fs::u8path(list.SourcePath(i)))) << list.Name(i);
  }
#ifdef _WIN32
  // A Windows listing gives every file's size: no file needs a look of its own.
  EXPECT_EQ(known, files.size());
#else
  // A POSIX listing gives none: each file's size is asked for by its path.
  EXPECT_EQ(known, 0u);
#endif
}
