// The C++ side of probe.c: the same commands through the namespace's
// functions, two std::threads for "threads".
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "site.h"

namespace {

// Prints the same line as probe.c's show: path, size, media type and the first 60 characters, or
// "absent".
void show(const quillbyte::file &f) {
  if (!f) {
    std::cout << "absent\n";
    return;
  }
  std::cout << f.path() << ' ' << f.size() << ' ' << f.media_type() << ' '
            << f.text().substr(0, 60) << '\n';
}

// Returns nullptr when every round passes, otherwise a fixed string naming the first failure.
const char *hammer(const std::string &path, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    quillbyte::file f = site::find(path);
    if (!f || f.size() == 0) return "missing";
    std::string text = f.text();
    // Every version of the file is one repeated letter, so any other byte means the read mixed two
    // versions.
    if (text.size() != f.size() || text.find_first_not_of(text[0]) != std::string::npos) {
      return "torn bytes";
    }
    for (quillbyte::file g : site::files()) {
      if (g.path() == nullptr) return "no path";
    }
  }
  return nullptr;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string command = line.substr(0, line.find(' '));
    // Everything after the first space, or empty when there is none.
    std::string argument = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    if (command == "quit") break;
    if (command == "count") {
      std::cout << site::count() << '\n';
    } else if (command == "list") {
      for (quillbyte::file f : site::files()) show(f);
    } else if (command == "find") {
      show(site::find(argument));
    } else if (command == "prefix") {
      for (quillbyte::file f : site::folder(argument)) show(f);
    } else if (command == "threads") {
      std::string path = argument.substr(0, argument.find(' '));
      int rounds = std::atoi(argument.substr(argument.find(' ') + 1).c_str());
      const char *result[2] = {nullptr, nullptr};
      std::vector<std::thread> threads;
      for (int t = 0; t < 2; ++t) {
        // Path and rounds are copied into each lambda; each thread writes only its own slot of
        // result.
        threads.emplace_back([&result, t, path, rounds] { result[t] = hammer(path, rounds); });
      }
      for (std::thread &t : threads) t.join();
      std::cout << "threads: " << (result[0] ? result[0] : "ok") << ' '
                << (result[1] ? result[1] : "ok") << '\n';
    } else {
      std::cout << "unknown command " << command << '\n';
    }
    // std::endl flushes, so the test sees the whole reply before it sends the next command.
    std::cout << "end" << std::endl;
  }
  return 0;
}
