#pragma once
// The reactions a message shows, folded from the reaction records that name it: a reactor shows an emoji
// when the latest of their records for that emoji adds it, and not when it takes it back. A reactor is a
// user when the record's device is attested for one, else the device alone (an `unverified` record holds
// only the server's word for its user), so that no one takes back another's reaction.

#include <string_view>
#include <vector>

#include "core/records/message_page_records.h"
#include "core/wire_message.h"

namespace velnor {

/// The reactions shown by `records` (the records reacting to one message, oldest first), each emoji with
/// its count, in the order each emoji first came; emojis no one shows any more are left out. `mine` is
/// set where `self_user` (non-empty) shows the emoji.
std::vector<ReactionCount> fold_reactions(const std::vector<WireMessage>& records, std::string_view self_user);

}  // namespace velnor
