#pragma once
// The GTK main thread: the one thread that may touch GTK, GDK, WebKit and libnotify objects. The window
// layer's calls may come from any thread; they carry their work over with run_on_main, which waits for it,
// or post_to_main, which does not.
//
// open_display() initialises GTK once on the calling thread, which becomes the main thread. After the
// event loop has ended (mark_loop_ended), work handed to run_on_main from another thread is dropped and
// the call fails at once, so no caller waits for a loop that will never run again.

#include <functional>
#include <string_view>

#include "platform/platform_result.h"

namespace velnor::platform::gtk {

inline constexpr std::string_view kNoDisplayText = "cannot open the display";
inline constexpr std::string_view kLoopEndedText = "the window event loop has ended";

/// Initialises GTK on the calling thread (once; later calls answer as the first did).
PlatformResult<void> open_display();

/// True on the thread that opened the display.
bool on_main_thread() noexcept;

/// Runs `work` on the main thread and waits for it; on the main thread itself it runs in place. False when
/// the event loop has ended and the work did not run.
bool run_on_main(const std::function<void()>& work);

/// Queues `work` for the main thread's event loop and returns at once.
void post_to_main(std::function<void()> work);

/// Called by the event loop when it ends: pending and later cross-thread calls fail with kLoopEndedText.
void mark_loop_ended();
/// Called by a loop that starts (again): cross-thread calls are taken again.
void mark_loop_running();

/// True once the event loop has ended.
bool loop_has_ended() noexcept;

/// Runs the default main context until `done` answers true or `timeout_ms` pass; true when `done` did.
/// For the main thread only (tests); it is a running loop (mark_loop_running).
bool iterate_until(const std::function<bool()>& done, int timeout_ms);

}  // namespace velnor::platform::gtk
