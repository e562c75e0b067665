#pragma once
// The messages kept in the profile database: a conversation's list as the interface shows it; its visible
// messages (the folded timeline: no reaction, edit, deletion, system entry or timer change, no deleted
// message, and an edited one with the body of its latest edit, only its author's edits and deletions
// applying: core/message_authorship.h) read by stored position, a page before one
// or the window around a message, each costing what it gives whatever the length of the history; one
// listed record by id; the search of the visible messages; whether a message is stored; and the
// disappearing-message timer (read, set through the outgoing path, and the sweep of expired messages). The
// core has no timer of its own: expired messages go when the interface purges, lists or reads.
//
// Threading: core actor thread, one command at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/records/message_page_records.h"
#include "core/records/open_channel_records.h"
#include "core/state/core_state.h"
#include "core/store.h"

namespace velnor::api::messaging {

inline constexpr std::string_view kTimerSecureOnly = "disappearing messages apply to Secure conversations only";
inline constexpr std::string_view kTimerNegative = "disappearing-message timer cannot be negative";

/// Sweeps every expired message first (each swept conversation is marked for backup), then gives the
/// conversation's listed messages oldest first, with the decorations they show (open channels only).
boost::asio::awaitable<CoreResult<std::vector<WireMessage>>> messages(CoreState& state, std::string conv);
/// After the sweep: the visible messages of the conversation stored before the position `before` (the
/// newest ones for 0), at most `limit`, oldest first; `oldest_position`, given when older ones exist, is
/// the `before` of the next older page. Each message shows the decorations the listing gives it, and has
/// its marks (edited, reactions) beside it in `marks`.
boost::asio::awaitable<CoreResult<VisiblePage>> message_page(CoreState& state, std::string conv,
                                                             std::uint64_t before, std::uint32_t limit);
/// After the sweep: the first visible message with the id `anchor_id` and up to `radius` visible messages
/// on each side of it, with their marks and, when older ones exist, the position a message_page before it
/// reads on from; none when no visible message has that id.
boost::asio::awaitable<CoreResult<std::optional<VisibleWindow>>> message_window(CoreState& state, std::string conv,
                                                                                std::string anchor_id,
                                                                                std::uint32_t radius);
/// After the sweep: the first listed record of the conversation with the id `id`, as the listing gives it
/// (unfolded, with its decorations); none when there is none.
boost::asio::awaitable<CoreResult<std::optional<WireMessage>>> listed_message(CoreState& state, std::string conv,
                                                                              std::string id);
/// After the sweep: the visible messages of `convs`, conversation by conversation in the order given and
/// oldest first within each, whose body lower-cased (search_text, core/message_filters.h) contains the
/// query lower-cased the same way, at most `limit`; the empty query finds every visible message. Found
/// through the search index of the stored messages.
boost::asio::awaitable<CoreResult<std::vector<SearchHit>>> search_stored(CoreState& state,
                                                                         std::vector<std::string> convs,
                                                                         std::string query, std::uint32_t limit);
/// Whether `record`, a record of `conv`, changes the message it names as its author's may: an edit or a
/// deletion whose message is stored applies only as edit_applies and deletion_applies say
/// (core/message_authorship.h); any other record, and one whose message this device does not hold,
/// counts as applying. A record that does not apply is no event: it changes nothing anyone is shown.
boost::asio::awaitable<CoreResult<bool>> changes_its_target(CoreState& state, const std::string& conv,
                                                            const WireMessage& record);
/// Whether a stored message of the conversation has exactly this id; nothing is swept or filtered.
boost::asio::awaitable<CoreResult<bool>> locate_local(CoreState& state, std::string conv, std::string anchor_id);
/// The conversation's timer in milliseconds; 0 (off) when none, 0 or negative is stored.
boost::asio::awaitable<CoreResult<std::int64_t>> expire_timer(CoreState& state, std::string conv);
/// Announces a new timer (0: off) with a message that carries only the timer; its id.
boost::asio::awaitable<CoreResult<std::string>> set_expire_timer(CoreState& state, std::string conv,
                                                                 std::int64_t timer_ms);
/// Deletes every expired message and marks each conversation concerned for backup; the removed pairs.
boost::asio::awaitable<CoreResult<std::vector<ExpiredMessage>>> purge_expired(CoreState& state);

}  // namespace velnor::api::messaging
