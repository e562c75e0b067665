#pragma once
// Starts this program's file again in place of the process, with the argument list `args` (program path
// first). Does not return: when the start fails, one line goes to standard error and the process ends
// with status 1. When the program's file was replaced while it ran (an installed update), the file now
// at its path starts, not the running one's old copy.

#include <string>
#include <vector>

namespace velnor::platform {

[[noreturn]] void restart_process(const std::vector<std::string>& args);

}  // namespace velnor::platform
