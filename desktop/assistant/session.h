#pragma once
// The assistant session's life: one agent process at a time in stream-JSON mode, started after a search
// for the agent and the writing of its MCP configuration, held in the assistant state while it runs, and
// ended by the user's stop, the assistant being switched off, an account change, or the agent ending by
// itself.
//
// Each session has four tasks, services of the command runtime: the standard-input writer, the two
// readers and the watcher of the agent's end, which reports the end once. They start after the session's
// handle is in the state, so even an agent that ends at once is seen ending. Every start and every stop
// moves the state's generation: a start that a stop (or the assistant being switched off) overtook ends
// its agent instead of keeping it, and the report of an earlier session's end leaves a later session alone.

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "platform/app/app.h"
#include "shell/ipc/command_runtime.h"

namespace velnor::desktop {

/// The session's working folder, under the state's session base folder.
inline constexpr std::string_view kSessionFolder = "assistant-session";

inline constexpr std::string_view kAssistantUnavailable = "the assistant is not available on this platform";
inline constexpr std::string_view kSessionAlreadyRunning = "the session is already running";
inline constexpr std::string_view kSessionNotRunning = "the session is not running";

/// Starts a session. The first three refusals (no assistant state, the assistant off, a session running or
/// starting) are only returned; every later failure is also kept as the last error and logged.
boost::asio::awaitable<Result<void, std::string>> start_assistant_session(platform::App& app,
                                                                          shell::CommandRuntime& runtime);

/// Takes the running session down: its agent is killed, its input closed, the status published. Writes no
/// log entry; the pending turns are settled when the watcher reports the end.
void stop_assistant_session(platform::App& app);

/// Records that the agent of the session of `generation` has ended, for `reason` ("stopped" after a stop).
void end_assistant_session(platform::App& app, std::string_view reason, std::uint64_t generation);

}  // namespace velnor::desktop
