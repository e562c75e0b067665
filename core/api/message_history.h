#pragma once
// The messages kept in the profile database: a conversation's list as the interface shows it, whether a
// message is stored, and the disappearing-message timer (read, set through the outgoing path, and the
// sweep of expired messages). The core has no timer of its own: expired messages go when the interface
// purges or lists.
//
// Threading: core actor thread, one command at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"
#include "core/store.h"

namespace velnor::api::messaging {

inline constexpr std::string_view kTimerSecureOnly = "disappearing messages apply to Secure conversations only";
inline constexpr std::string_view kTimerNegative = "disappearing-message timer cannot be negative";

/// Sweeps every expired message first (each swept conversation is marked for backup), then gives the
/// conversation's listed messages oldest first, with the decorations they show (open channels only).
boost::asio::awaitable<CoreResult<std::vector<WireMessage>>> messages(CoreState& state, std::string conv);
/// Whether a stored message of the conversation has exactly this id; nothing is swept or filtered.
boost::asio::awaitable<CoreResult<bool>> locate_local(CoreState& state, std::string conv, std::string anchor_id);
/// The conversation's timer in milliseconds; 0 (off) when none, 0 or negative is stored.
boost::asio::awaitable<CoreResult<std::int64_t>> expire_timer(CoreState& state, std::string conv);
/// Announces a new timer (0: off) with a message that carries only the timer; its id.
boost::asio::awaitable<CoreResult<std::string>> set_expire_timer(CoreState& state, std::string conv,
                                                                 std::int64_t timer_ms);
/// Deletes every expired message and marks each conversation concerned for backup; the removed pairs.
boost::asio::awaitable<CoreResult<std::vector<ExpiredMessage>>> purge_expired(CoreState& state);

}  // namespace velnor::api::messaging
