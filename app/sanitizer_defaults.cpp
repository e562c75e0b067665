// The sanitizer flavour of the program with the window layer: what the desktop's libraries keep for the
// whole process is not reported as a leak at exit, nor is the list of what was left out.
#include "platform/gtk/leak_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
  return velnor::platform::gtk::kWindowLayerLeakSuppressions;
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
