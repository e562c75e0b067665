// velnor-desktop: the program's entry point. Until the shell lands it reports its version and exits.
#include <cstdio>

#include "app/version.h"

int main() {
  std::printf("velnor-desktop %s\n", VELNOR_VERSION);
  return 0;
}
