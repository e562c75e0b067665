#pragma once
// What the user's own devices tell each other (settings, trust document, account identity) travels as an
// application message of the own-devices group: the content's JSON text encrypted by the engine, sent
// with no client tag, never ephemeral, to no listed device. No reply is awaited.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/state/core_state.h"

namespace velnor::api {

/// Application content type of an MLS message.
inline constexpr std::uint32_t kApplicationContent = 4;

/// Encrypts `body` for `group_id` (the engine's error is returned and nothing is sent) and sends it from
/// `device_id`; the outcome of the send.
boost::asio::awaitable<CoreResult<void>> send_self_group_content(CoreState& state, std::string group_id,
                                                                 std::string device_id, std::string body);

}  // namespace velnor::api
