#pragma once
// Posts of open channels that the server sends in pushes, listings, searches and pages, as the messages
// the interface shows.
//
// Only open channels ("open:") and unsecured conversations ("udm:") carry posts: every other conversation
// is end-to-end encrypted, and its messages come only through its MLS group. A post naming one is text
// the server wrote itself, never a member's: it is neither stored nor shown.

#include <optional>
#include <string_view>
#include <vector>

#include "proto/messages.h"

#include "core/state/core_state.h"
#include "core/wire_message.h"

namespace velnor::api::open_channel {

/// `m` as a message of `conv` shows it: with the decorations it shows there (its own, then the channel
/// script's), or none when the interface lists no entry for it (is_listed_message).
std::optional<WireMessage> shown_message(CoreState& state, std::string_view conv, WireMessage m);

/// Whether posts of `conv` are taken; a refused one is counted as unsupported.
bool takes_open_post(CoreState& state, std::string_view conv);
/// Drops every post of a page or list of `conv` when `conv` takes no posts, counting each as unsupported.
void keep_posts_of(CoreState& state, std::string_view conv, std::vector<proto::OpenPost>& posts);

}  // namespace velnor::api::open_channel
