#pragma once
// Channels: named, end-to-end-encrypted group conversations of a workspace ("ch:" ids). Creating one,
// adding every device of a user to a conversation's group, and setting a conversation's topic.
//
// Threading: on the core actor thread, one operation at a time; the engine lock is held only around the
// group's creation, the cache lock only while the topic is replaced and the record copied.

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::conversations {

inline constexpr std::string_view kChannelKind = "channel";
inline constexpr std::string_view kChannelsInComplianceMode =
    "encrypted channels are disabled in compliance mode (S32) \u2014 create an Open channel instead";

/// Creates a channel whose only members are the user's own devices and gives its id. Refused in compliance
/// mode. The name goes to the server as given (it may be empty). No reply is awaited and no record is
/// stored: the channel's record arrives with the next conversation list. Nothing is undone on a failure.
boost::asio::awaitable<CoreResult<std::string>> create_channel(CoreState& state, std::string name,
                                                               std::string workspace_id);

/// Adds every device of `peer` that has a key package to the group of `conversation_id`, in the server's
/// order; each attestation must name `peer`. The first failure ends it; devices added before stay added.
/// A user without key packages is success with nothing added.
boost::asio::awaitable<CoreResult<void>> add_to_channel(CoreState& state, std::string conversation_id,
                                                        std::string peer);

/// Sends the new topic (client request 20), then sets it on the cached record, if any, and stores that
/// record. A failed send changes nothing locally; a failed store write leaves the cache updated.
boost::asio::awaitable<CoreResult<void>> update_topic(CoreState& state, std::string conversation_id,
                                                      std::string topic);

}  // namespace velnor::api::conversations
