#pragma once
// What fontconfig and JavaScriptCore cache, and what libraries allocate as they are loaded, is kept for the
// whole process; LeakSanitizer would report it at exit. Every program of the sanitizer flavour that loads
// the window layer hands this list to LeakSanitizer (its __lsan_default_suppressions).

namespace velnor::platform::gtk {

inline constexpr const char* kWindowLayerLeakSuppressions =
    "leak:libfontconfig.so\n"
    "leak:libjavascriptcoregtk-4.1.so\n"
    "leak:_dl_init\n";

}  // namespace velnor::platform::gtk
