#pragma once
// Posts of open channels that the server sends in listings, searches and pages, as the messages the
// interface shows.

#include <optional>
#include <string_view>

#include "core/state/core_state.h"
#include "core/wire_message.h"

namespace velnor::api::open_channel {

/// `m` as a message of `conv` shows it: with the decorations it shows there (its own, then the channel
/// script's), or none when the interface lists no entry for it (is_listed_message).
std::optional<WireMessage> shown_message(CoreState& state, std::string_view conv, WireMessage m);

}  // namespace velnor::api::open_channel
