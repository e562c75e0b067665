#pragma once
// What a fuzz target checks beyond the sanitizers: a property that fails ends the run as a crash would,
// with one line saying which.

#include <cstdio>
#include <cstdlib>

namespace velnor::fuzzing {

inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace velnor::fuzzing
