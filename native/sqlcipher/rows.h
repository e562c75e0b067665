#pragma once
// Row mappings of the profile database: one per kind of query row. Each mapping reads the columns its
// query selects, by position, in the order stated, so the first failing column is the one reported.

#include <string>
#include <string_view>
#include <utility>

#include "core/store.h"
#include "core/wire_message.h"
#include "native/sqlcipher/statement.h"

namespace velnor::native {

/// The select lists that the mappings below read by position.
inline constexpr std::string_view kMessageColumns =
    "sender, body, id, sent_at, sender_user, reply_to, react_target, react_remove, edit_target, delete_target, "
    "attachment, meeting, link_preview, system_action, system_actor, is_action, expire_at, expire_timer_ms, "
    "forwarded_from, decorations, poll, note, artifact, reroute, focus, imported, unverified";
inline constexpr std::string_view kScheduledColumns =
    "id, conv, text, reply_to, send_at_ms, created_at_ms, recurrence_ms";

/// The 27 message columns, by position: 0 sender, 1 body, 2 id, 3 sent_at, 4 sender_user, 5 reply_to,
/// 6 react_target, 7 react_remove, 8 edit_target, 9 delete_target, 10 attachment, 11 meeting,
/// 12 link_preview, 13 system_action, 14 system_actor, 15 is_action, 16 expire_at, 17 expire_timer_ms,
/// 18 forwarded_from, 19 decorations, 20 poll, 21 note, 22 artifact, 23 reroute, 24 focus, 25 imported,
/// 26 unverified.
WireMessage message_from_row(RowReader& r);
/// message_from_row into a record made beforehand, every field of which it sets.
void read_message_row(RowReader& r, WireMessage& m);

/// The 27 message columns, then the record's idx as column 27 (kMessageColumns followed by ", idx").
StoredMessage stored_message_from_row(RowReader& r);

/// id, conv, text, reply_to, send_at_ms, created_at_ms, recurrence_ms.
ScheduledRow scheduled_from_row(RowReader& r);

/// device_id, user_id, identity_fp, attested, revoked.
DeviceOwnerRow device_owner_from_row(RowReader& r);

/// Two text columns.
std::pair<std::string, std::string> text_pair_from_row(RowReader& r);

/// One text column.
std::string text_from_row(RowReader& r);

}  // namespace velnor::native
