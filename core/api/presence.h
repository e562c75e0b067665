#pragma once
// Presence: who is online in a conversation, the state of given users, the user's own presence mode and
// away timeout, and the focused and snoozed flags of this client. The server keeps all of it; each
// operation is one request and the first reply of its kind (request.h), and the core stores nothing. Mode
// and state texts are the server's and pass through unchanged; no argument is checked here.
//
// Threading: on the core actor thread, one operation at a time.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::open_channel {

/// The users online in `conversation`, in the server's order.
boost::asio::awaitable<CoreResult<std::vector<std::string>>> list_presence(CoreState& state, std::string conversation);
/// The presence of each of `users` as the server gives it.
boost::asio::awaitable<CoreResult<std::vector<proto::UserPresence>>> list_user_presence(CoreState& state,
                                                                                      std::vector<std::string> users);
boost::asio::awaitable<CoreResult<proto::PresenceSettings>> get_presence_settings(CoreState& state);
/// The settings after the change.
boost::asio::awaitable<CoreResult<proto::PresenceSettings>> set_presence_mode(CoreState& state, std::string mode);
/// The settings after the change; 0 minutes goes to the server like any other value.
boost::asio::awaitable<CoreResult<proto::PresenceSettings>> set_away_timeout(CoreState& state, std::uint32_t minutes);
/// Reports this client's two flags; whether another client of the user is active.
boost::asio::awaitable<CoreResult<bool>> self_presence(CoreState& state, bool focused, bool snoozed);

}  // namespace velnor::api::open_channel
