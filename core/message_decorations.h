#pragma once
// The decorations a message of an open channel shows: those its sender attached and those its channel's
// script adds, limited to the kinds the channel allows. The stored record keeps what the sender attached;
// this gives what the interface is to show.

#include <optional>
#include <string>
#include <string_view>

#include "core/state/core_state.h"
#include "core/wire_message.h"

namespace velnor {

/// The JSON list of decorations `m` shows in `conv`, or none: always none outside open channels, for
/// reactions, edits, deletions and system entries, and when the channel is not cached or allows no kind.
/// A channel script that does not validate adds nothing. Each conversation's last script text is parsed
/// once and remembered in `decoration_cache`. Never fails.
std::optional<std::string> apply_message_decorations(CoreState& state, std::string_view conv, const WireMessage& m);

}  // namespace velnor
