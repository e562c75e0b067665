#pragma once
// Two shared predicates: which stored messages are entries of a conversation's list, and which of the
// account's devices may take part in end-to-end-encrypted groups.

#include <functional>
#include <span>
#include <vector>

#include "core/wire_message.h"
#include "proto/messages.h"

namespace velnor {

/// Whether the interface shows `m` as an entry of its own: anything with a body, an attachment, a
/// meeting, a link preview, a reaction, edit, deletion or expiry timer; a poll, note or artifact event
/// that reads and validates; and the system entries about membership and moves. Never fails.
bool is_listed_message(const WireMessage& m);

/// The approved devices that are not unsecured web clients, in list order.
std::vector<std::reference_wrapper<const proto::DeviceInfo>> approved_secure_devices(
    std::span<const proto::DeviceInfo> devices);

}  // namespace velnor
