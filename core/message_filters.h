#pragma once
// Shared predicates: which stored messages are entries of a conversation's list, which of them a reader of
// the history sees as messages (and the text a search compares), and which of the account's devices may
// take part in end-to-end-encrypted groups.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire_message.h"
#include "proto/messages.h"

namespace velnor {

/// Whether the interface shows `m` as an entry of its own: anything with a body, an attachment, a
/// meeting, a link preview, a reaction, edit, deletion or expiry timer; a poll, note or artifact event
/// that reads and validates; and the system entries about membership and moves. Never fails.
bool is_listed_message(const WireMessage& m);

/// Whether `m` acts on other messages or on the conversation instead of being a message of its own: a
/// reaction, edit, deletion, system entry or change of the disappearing-message timer.
bool is_event_record(const WireMessage& m);

/// Whether `m` is a message a reader of the stored history sees (an entry of the folded timeline): a listed
/// record that is no event record. A deletion of it anywhere in the history still hides it, and its latest
/// edit gives it that edit's body, each only when it applies (its author's, core/message_authorship.h).
bool is_visible_message(const WireMessage& m);

/// The text the search of stored messages compares: the full Unicode lower-casing of `body`, or the body as
/// it is where the case mapping fails. A query is put in the same form.
std::string search_text(std::string_view body);

/// The approved devices that are not unsecured web clients, in list order.
std::vector<std::reference_wrapper<const proto::DeviceInfo>> approved_secure_devices(
    std::span<const proto::DeviceInfo> devices);

}  // namespace velnor
