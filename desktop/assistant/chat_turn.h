#pragma once
// The user's chat with the assistant: the text of a chat turn (with the conversation the user is looking
// at, when one is attached), and sending it: recorded in the chat, a session started when none runs, the
// turn queued and marked as a chat turn so that its reply comes back to the chat.

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "desktop/settings/settings_records.h"
#include "platform/app/app.h"
#include "shell/ipc/command_runtime.h"

namespace velnor::desktop {

/// "Velnor chat:", the attached conversation's line when it has an id, then the user's trimmed text.
std::string build_chat_turn_text(std::string_view text, const std::optional<ChatContext>& context);

/// The command's work; fails with the text the user is shown (also recorded in the chat, but for the
/// first three refusals).
boost::asio::awaitable<Result<void, std::string>> send_chat_turn(platform::App& app, shell::CommandRuntime& runtime,
                                                                 std::string text, std::optional<ChatContext> context);

}  // namespace velnor::desktop
