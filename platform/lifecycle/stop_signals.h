#pragma once
// SIGINT and SIGTERM of the whole process. The first one asks the event loop to end: it is noted (a flag
// that a loop not running yet finds when it starts) and a byte goes down a pipe that the loop watches, so
// that the loop ends through its own source, whatever thread took the signal. A second one, while the
// first has not been taken by a loop or once the program is ending (end_at_once_on_stop_signal), ends the
// process at once, by that signal's default action: the way out of an end that hangs.

namespace velnor::platform {

/// Installs the handlers; every later call does nothing. The program calls it first thing, and every
/// event loop when it starts.
void install_stop_signals();

/// The read end of the pipe that gets a byte for each stop signal (non-blocking); -1 before install.
int stop_signal_fd() noexcept;

/// Whether a stop signal waits for an event loop to take it.
bool stop_signal_pending() noexcept;

/// Takes the waiting stop signal: the loop that ends for it calls this. The pipe is drained.
void take_stop_signal() noexcept;

/// From now on a stop signal ends the process at once: the program is already ending.
void end_at_once_on_stop_signal() noexcept;

}  // namespace velnor::platform
