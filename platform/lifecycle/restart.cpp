#include "platform/lifecycle/restart.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace velnor::platform {

namespace {

// /proc/self/exe opens the file the process started from, even once another file has been renamed over
// its path; the kernel then names it "<path> (deleted)", and the program to start is the one at <path>.
std::string program_to_start() {
  constexpr std::string_view kReplaced = " (deleted)";
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return "/proc/self/exe";
  std::string path(buf, static_cast<std::size_t>(n));
  if (!path.ends_with(kReplaced)) return "/proc/self/exe";
  path.resize(path.size() - kReplaced.size());
  return ::access(path.c_str(), X_OK) == 0 ? path : "/proc/self/exe";
}

}  // namespace

void restart_process(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string program = program_to_start();
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  std::fprintf(stderr, "velnor: restart failed, ending instead\n");
  std::_Exit(1);
}

}  // namespace velnor::platform
