#pragma once
// The shape every arm of the dispatcher shares: answer a payload's reply slot from a value, from a core
// operation's result (its CoreError turned into its display text), or with the not-available text.
// Internal to the dispatcher.

#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "native/commands/core_commands.h"
#include "native/dispatch/dispatch_core_command.h"

namespace velnor::dispatch {

/// Answers success with `value` (nothing for a command that replies nothing). A caller that no longer
/// waits makes the answer go nowhere, silently.
template <commands::Payload P, class... V>
void answer(P& p, V&&... value) {
  (void)p.reply.send(CommandResult<P>(std::forward<V>(value)...));
}

template <commands::Payload P>
void answer_error(P& p, std::string text) {
  (void)p.reply.send(CommandResult<P>(unexpected(std::move(text))));
}

/// Answers from an operation's result: its value through `convert`, or its error's display text.
template <commands::Payload P, class T, class Convert>
void answer_result(P& p, CoreResult<T> result, Convert convert) {
  if (!result) return answer_error(p, core_error_text(std::move(result).error()));
  if constexpr (std::is_void_v<T>) {
    convert();
    answer(p);
  } else {
    answer(p, convert(std::move(*result)));
  }
}

/// Answers from an operation's result, its value unchanged.
template <commands::Payload P, class T>
void answer_result(P& p, CoreResult<T> result) {
  if constexpr (std::is_void_v<T>) {
    answer_result(p, std::move(result), [] {});
  } else {
    answer_result(p, std::move(result), [](T&& v) { return std::move(v); });
  }
}

/// The ranges' dispatchers; each handles the kinds of its range and answers any other with the
/// not-available text.
boost::asio::awaitable<void> dispatch_0_73(CoreCommand& cmd, CoreState& state, const DispatchLimits& limits);
boost::asio::awaitable<void> dispatch_74_147(CoreCommand& cmd, CoreState& state);
boost::asio::awaitable<void> dispatch_148_220(CoreCommand& cmd, CoreState& state);

/// The arms of the messaging commands; false, with `cmd` unanswered, for any other kind.
boost::asio::awaitable<bool> dispatch_messaging(CoreCommand& cmd, CoreState& state);
/// The arms of the conversation commands; false, with `cmd` unanswered, for any other kind.
boost::asio::awaitable<bool> dispatch_conversations(CoreCommand& cmd, CoreState& state);
/// The arms of the conversation list and channel commands; false, with `cmd` unanswered, for any other kind.
boost::asio::awaitable<bool> dispatch_channels(CoreCommand& cmd, CoreState& state);
/// The arms of the workspace administration commands; false, with `cmd` unanswered, for any other kind.
boost::asio::awaitable<bool> dispatch_workspace_admin(CoreCommand& cmd, CoreState& state);
/// The arms of the read-state commands; false, with `cmd` unanswered, for any other kind.
boost::asio::awaitable<bool> dispatch_read_state(CoreCommand& cmd, CoreState& state);

/// The arms of the plugin commands (policies, notes, polls, artifacts); false, with `cmd` unanswered, for
/// any other kind.
boost::asio::awaitable<bool> dispatch_plugin_content(CoreCommand& cmd, CoreState& state);
/// The arms of the scheduled-message commands; false, with `cmd` unanswered, for any other kind.
boost::asio::awaitable<bool> dispatch_scheduled(CoreCommand& cmd, CoreState& state);
/// The arms of the open-channel commands; false, with `cmd` unanswered, for any other kind.
boost::asio::awaitable<bool> dispatch_open_channels(CoreCommand& cmd, CoreState& state);
/// The arms of the direct-message commands; false, with `cmd` unanswered, for any other kind.
boost::asio::awaitable<bool> dispatch_direct_messages(CoreCommand& cmd, CoreState& state);
/// The arms of the identity backup, message backup and history transfer commands; false, with `cmd`
/// unanswered, for any other kind.
boost::asio::awaitable<bool> dispatch_backup(CoreCommand& cmd, CoreState& state);

/// Answers `cmd` with command_not_available_text of its kind.
void answer_not_available(CoreCommand& cmd);

}  // namespace velnor::dispatch
