#pragma once
// Taking one device out of a conversation's group by an MLS removal commit that the server sequences.
//
// Threading: on the core actor thread; the engine lock is held for single calls, never across a wait.

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::conversations {

inline constexpr std::string_view kOffboardRejected = "offboard commit rejected (concurrent commit)";
/// What a commit that lost to another member's commit says; try_offboard looks for it.
inline constexpr std::string_view kConcurrentCommit = "concurrent commit";

/// Commits the removal of `device_id` from group `conv` and waits for the server's verdict. A device
/// that is not a member fails with "not found"; a rejected commit with kOffboardRejected.
boost::asio::awaitable<CoreResult<void>> offboard(CoreState& state, std::string conv, std::string device_id);

/// offboard once, for background repair: true when removed; false, with one more commit conflict
/// counted, when the commit lost to a concurrent commit; every other error unchanged.
boost::asio::awaitable<CoreResult<bool>> try_offboard(CoreState& state, std::string conv, std::string device_id);

}  // namespace velnor::api::conversations
