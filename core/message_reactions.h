#pragma once
// The reactions a message shows, folded from the reaction records that name it: a reaction shows until a
// later record of its own sender takes it back (withdrawal_applies, the one rule of who may change a
// message), and one reactor (the same device, or devices attested for one user) counts once per emoji.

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
