#pragma once
// Signals to the other side of a conversation that leave no message behind: typing notices, plugin
// signals and huddle rings. In a server-visible conversation ("open:" or "udm:") each is a request the
// server relays; in a Secure one, typing and plugin signals are ephemeral application content encrypted
// for the conversation's group. Nothing is stored, no local id is made, the trust gate is not consulted
// and no reply is awaited: the result is whether the frame could be handed to the transport.
//
// Threading: on the core actor thread. The engine lock is held only for the encryption.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::open_channel {

/// Tells the conversation the user is typing. In a Secure conversation this is best effort: in the
/// user's own-devices group, before the device has an id, or when the content cannot be encrypted,
/// nothing is sent and the result is success.
boost::asio::awaitable<CoreResult<void>> send_typing(CoreState& state, std::string conv);

/// Carries `payload` from a plugin of this client to the same plugin of `to_user`'s client, all texts
/// unchanged. Fails with "plugin id required", and in a Secure conversation with "plugin signals are
/// peer-conversation only" in the own-devices group, "unauthorized" without a device id, or the engine's
/// error when the content cannot be encrypted.
boost::asio::awaitable<CoreResult<void>> send_plugin_signal(CoreState& state, std::string conv, std::string plugin_id,
                                                            std::string to_user, std::string payload);

/// Asks the other side of `conv` to join a huddle, whatever the conversation's kind. Fails with
/// "conversation required" or, in the own-devices group, "huddle rings are peer-conversation only".
boost::asio::awaitable<CoreResult<void>> huddle_ring(CoreState& state, std::string conv);

}  // namespace velnor::api::open_channel
