#pragma once
// The user's actions on messages, each one new message on the outgoing path (messaging.h) naming what it
// answers, reacts to, replaces or deletes: nothing here changes a stored message. Each returns the new
// message's id or the outgoing path's error unchanged; the few checks of their own are below.
//
// Threading: core actor thread, one command at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::messaging {

inline constexpr std::string_view kMeetingsDisabled = "meetings_disabled";
inline constexpr std::string_view kMeetingsModsOnly = "meetings_mods_only";
inline constexpr std::string_view kDecorationsOpenOnly = "message decorations apply to Open channels only";
/// The refusals of an edit or a deletion of a stored message that is not the user's own (no device applies
/// one), before anything is sealed or sent. In an open channel its owner, admins and moderators may delete
/// any post: the server carries such a removal out.
inline constexpr std::string_view kEditNotOwnMessage = "you can edit only your own messages";
inline constexpr std::string_view kDeleteNotOwnMessage = "you can delete only your own messages";
inline constexpr std::string_view kDeleteNotOwnPost =
    "you can delete only your own messages unless you moderate this channel";

using MessageId = boost::asio::awaitable<CoreResult<std::string>>;

MessageId send_reply(CoreState& state, std::string conv, std::string text, std::string reply_to);
MessageId send_action(CoreState& state, std::string conv, std::string text, std::optional<std::string> reply_to);
/// The emoji is the message's text; withdrawing sends the same emoji with the remove flag.
MessageId react(CoreState& state, std::string conv, std::string target, std::string emoji, bool remove);
/// Refused with kEditNotOwnMessage when `conv` stores `target` and none of its records with that id is the
/// user's own (is_own_message). In an open channel a post this device does not hold is read from the server
/// (read_open_post) and judged the same way, refused when the server does not show it; elsewhere a target
/// this device does not hold goes as asked. A failing store or server read fails the edit.
MessageId edit_message(CoreState& state, std::string conv, std::string target, std::string new_text);
/// An empty text naming only the target. Refused as edit_message is (kDeleteNotOwnMessage), except that in
/// an open channel the user who moderates it (moderates_channel) may delete any post (kDeleteNotOwnPost
/// otherwise).
MessageId delete_message(CoreState& state, std::string conv, std::string target);
MessageId send_attachment(CoreState& state, std::string conv, std::string text, std::string attachment_json,
                          std::optional<std::string> reply_to);
MessageId send_link_preview(CoreState& state, std::string conv, std::string text, std::string link_preview_json,
                            std::optional<std::string> reply_to);
/// Carries the origin as `forwarded_from`: {"origin" (trimmed, only when not blank), "sender", "sent_at"}.
MessageId forward_message(CoreState& state, std::string conv, std::string text,
                          std::optional<std::string> attachment_json, std::string orig_sender,
                          std::int64_t orig_sent_at, std::optional<std::string> origin_name);
/// Needs the meetings plugin enabled for the conversation ("meetings_disabled") and, in a channel limited
/// to moderators, the user among them ("meetings_mods_only").
MessageId send_meeting(CoreState& state, std::string conv, std::string meeting_json);
/// Open channels only; keeps the valid decorations of the kinds the cached channel enables.
MessageId send_decorated(CoreState& state, std::string conv, std::string text, std::string decorations_json,
                         std::optional<std::string> reply_to);

}  // namespace velnor::api::messaging
