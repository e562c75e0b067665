/*
 * Makes numbered temporary folders and records them in one mutex-guarded list, whose first use
 * also installs the exit and terminate hooks that empty it.
 */
#include "native/bench/bench_folders.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace velnor::native::bench {

namespace {

namespace fs = std::filesystem;

struct Folders {
  std::mutex lock;
  std::vector<fs::path> made;
  int next = 0;
};

// Never destroyed: the removal at exit runs after static destructors may have run.
Folders& folders() {
  static Folders* f = [] {
    auto* made = new Folders;
    std::atexit(remove_bench_folders);
    // Static, so the lambda can read it without a capture: set_terminate takes a plain function
    // pointer.
    static const std::terminate_handler previous = std::set_terminate([] {
      remove_bench_folders();
      if (previous) previous();
      std::abort();
    });
    return made;
  }();
  return *f;
}

}  // namespace

fs::path bench_folder(std::string_view name) {
  Folders& f = folders();
  std::lock_guard guard(f.lock);
  fs::path dir = fs::temp_directory_path() /
                 ("velnor-" + std::string(name) + "-bench-" + std::to_string(::getpid()) + "-" + std::to_string(f.next++));
  std::error_code ignored;
  // Clears what an earlier process with the same pid may have left; a failure here is ignored,
  // while create_directories throws on error.
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  f.made.push_back(dir);
  return dir;
}

void remove_bench_folders() {
  Folders& f = folders();
  std::lock_guard guard(f.lock);
  for (const auto& dir : f.made) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Makes a repeated call find nothing to remove.
  f.made.clear();
}

void bench_fail(std::string_view program, std::string_view what) {
  // The precision bounds each text, since a string_view need not end in a null.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(), static_cast<int>(what.size()),
               what.data());
  // Needed here because abort() runs no atexit handlers.
  remove_bench_folders();
  std::abort();
}

}  // namespace velnor::native::bench
