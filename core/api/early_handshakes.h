#pragma once
// The commits and proposals of a group that come before this device's Welcome to it. The server streams a
// group's handshakes to a device from the commit that added it, and the Welcome may come later (its
// sender stopped between the merge and the Welcome, and sends it at its next start). Such a message, of a
// group this device does not hold yet, or holds only at an earlier epoch than the one the message was made
// in (a device removed and added again keeps its old state until the Welcome), is kept in the profile and
// in memory before its frame is acknowledged, and applied once a Welcome joins its group
// (messaging::apply_welcome), so that a device that stops before its Welcome comes still applies it.
//
// What is kept is bounded, by group and over all groups, in messages and in bytes (the constants below):
// one beyond a bound pushes out the oldest of its group, then the oldest of all, each counted
// undecryptable; a message larger than a group's bound is not kept.
//
// Threading: core actor thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::messaging {

inline constexpr std::size_t kEarlyHandshakesPerGroup = 64;
inline constexpr std::size_t kEarlyHandshakeBytesPerGroup = std::size_t{2} << 20;
inline constexpr std::size_t kEarlyHandshakeBytes = std::size_t{8} << 20;

/// Keeps `message` when it is a commit or proposal that came before its group's Welcome (above): true when
/// it is kept (or was already), false when it is no such message or is larger than a group may keep. A
/// store failure is the error, and the frame that brought it is not acknowledged.
boost::asio::awaitable<CoreResult<bool>> keep_until_welcome(CoreState& state, const proto::MlsMessage& message);

/// The kept messages of `group`, in the order they came; each stays kept until released.
std::vector<EarlyHandshake> early_handshakes_of(CoreState& state, const std::string& group);

/// Forgets one kept message, in memory and in the profile (a profile that refuses is one diagnostic line,
/// and the next start meets the message again).
boost::asio::awaitable<void> release_early_handshake(CoreState& state, std::int64_t ord);

/// Takes the messages the profile keeps into memory, as a start does.
boost::asio::awaitable<CoreResult<void>> load_early_handshakes(CoreState& state);

}  // namespace velnor::api::messaging
