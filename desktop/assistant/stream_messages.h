#pragma once
// What the agent says on its output and error streams during a session, turned into the status, the
// activity log and the chat. Each output line is one stream-JSON message, read by stream_reading.h
// ("system" init, "assistant" text and tool calls, "user" tool results, "result" at a turn's end); the front of the pending turns says
// whether the turn being answered is a chat turn, whose replies go to the chat rather than the log. Each
// error line is a problem the agent reports.
//
// Called by the session's readers, one message at a time in the order of the lines. Each takes the
// assistant state's lock only for its short steps and never while it records.

#include <string>
#include <string_view>

#include "json/value.h"
#include "platform/app/app.h"
#include "platform/process/child_process.h"

namespace velnor::desktop {

/// Acts on one message of the agent's standard output.
void handle_cli_stream_message(platform::App& app, const json::Value& message);

/// Records one line of the agent's standard error: the last error, and an "error" log entry.
void log_cli_problem(platform::App& app, std::string_view line);

/// Why a session's agent ended: "the Claude CLI exited", or "the Claude CLI exited with status " and its
/// status.
std::string exit_reason(const platform::ExitStatus& status);

}  // namespace velnor::desktop
