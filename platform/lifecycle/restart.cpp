#include "platform/lifecycle/restart.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace velnor::platform {

void restart_process(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv("/proc/self/exe", argv.data());
  std::fprintf(stderr, "velnor: restart failed, ending instead\n");
  std::_Exit(1);
}

}  // namespace velnor::platform
