#pragma once
// What fontconfig and JavaScriptCore cache, and what libraries allocate as they are loaded, is kept for the
// whole process; LeakSanitizer would report it at exit. Every program of the sanitizer flavour that loads
// the window layer hands this list to LeakSanitizer (its __lsan_default_suppressions).
// GLib is built without frame pointers, so the stack of a block allocated through g_malloc0 ends inside
// GLib and names no caller (seen now and then at an exit under load: one 120-byte block, its stack
// calloc ← g_malloc0 and nothing more). Our code never calls g_malloc0 itself; a block of a library that we
// failed to free would read the same, which is the price of this entry.

namespace velnor::platform::gtk {

inline constexpr const char* kWindowLayerLeakSuppressions =
    "leak:libfontconfig.so\n"
    "leak:libjavascriptcoregtk-4.1.so\n"
    "leak:_dl_init\n"
    "leak:g_malloc0\n";

}  // namespace velnor::platform::gtk
