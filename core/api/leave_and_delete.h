#pragma once
// Leaving and deleting a conversation. Both send client request 77 and wait for the server's
// ConversationDeleted of that conversation; one for another conversation is a push and stays in the stash,
// to be applied later. Nothing local changes until the server's answer lets the user go; then the
// conversation is forgotten on this device (forget_conversation.h).
//
// Threading: on the core actor thread; the engine lock is held for single calls, never across a wait.

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::conversations {

inline constexpr std::string_view kPersonalChannelLeaveText =
    "a personal channel belongs to the workspace — there is nothing to leave";

/// Leaves `conv`: the user's other devices are taken out of its group first, then the server is asked.
/// "not_a_member" and "unknown_conversation" count as left; with "not_last_member" this device proposes
/// its own removal before it forgets. A non-archived personal channel cannot be left.
boost::asio::awaitable<CoreResult<void>> leave_channel(CoreState& state, std::string conv);

/// Sends request 77 for `conv` (`erase`: delete rather than leave) and gives the `error` text of the
/// server's answer, the first ConversationDeleted that names `conv` or names no conversation.
boost::asio::awaitable<CoreResult<std::string>> ask_to_remove(CoreState& state, const std::string& conv, bool erase,
                                                              std::string_view label);

/// Asks the server to delete `conv`, then forgets it. A refusal changes nothing local.
boost::asio::awaitable<CoreResult<void>> delete_conversation(CoreState& state, std::string conv);

}  // namespace velnor::api::conversations
