/*
 * Each action becomes an OutgoingContent whose filled fields say what the message does, and goes
 * out through the common send path. Edits, deletions, meetings and decorations pass a local check
 * first and are refused with a fixed text before anything is sent. The checks read `conv` and
 * `target`, so both are moved into the send only afterwards.
 */
#include "core/api/message_actions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/api/local_state.h"
#include "core/api/messaging.h"
#include "core/api/open_history.h"
#include "core/api/plugin_policies.h"
#include "core/content/sub_records.h"
#include "core/message_authorship.h"
#include "core/plugin_scope.h"
#include "decorations/selection.h"

namespace velnor::api::messaging {

namespace {

// A coroutine with by-value parameters, so its frame owns the texts. The plain functions below can
// therefore return its awaitable although their own locals are gone by the time it runs.
MessageId send_with(CoreState& state, std::string conv, std::string text, OutgoingContent content) {
  auto sent = co_await send_content(state, std::move(conv), std::move(text), std::move(content));
  co_return sent;
}

/// Whether the user may change `target` of `conv`, decided by the message itself: one of its records held
/// here is the user's own. An open channel's post this device does not hold is read from the server first,
/// and one the server does not show is refused, its author unknown. Elsewhere a target this device does
/// not hold goes as asked: no device applies a change of it but its author's.
boost::asio::awaitable<CoreResult<bool>> may_change(CoreState& state, const std::string& conv,
                                                     const std::string& target) {
  auto found = co_await state.store->find_messages(conv, target);
  if (!found) co_return unexpected(std::move(found).error());
  const std::string device = core_device_id(state).value_or(std::string());
  const std::string user = core_self_user_id(state);
  if (!found->empty()) {
    // Several records can be held for one target, and one that is the user's own is enough. If
    // records are held but none is the user's, the answer is no, without asking the server even
    // for an open channel.
    co_return std::any_of(found->begin(), found->end(),
                          [&](const StoredMessage& m) { return is_own_message(m.message, device, user); });
  }
  // With nothing held here, "dm:1" is allowed at once, while "open:1" goes on to the server read.
  if (!conv.starts_with("open:")) co_return true;
  auto post = co_await read_open_post(state, conv, target);
  if (!post) co_return unexpected(std::move(post).error());
  // The presence test must come first: it keeps a missing post from being dereferenced and turns
  // it into a refusal.
  co_return post->has_value() && is_own_message(**post, device, user);
}

}  // namespace

MessageId send_reply(CoreState& state, std::string conv, std::string text, std::string reply_to) {
  auto sent = co_await send_text(state, std::move(conv), std::move(text), std::move(reply_to));
  co_return sent;
}

MessageId send_action(CoreState& state, std::string conv, std::string text, std::optional<std::string> reply_to) {
  OutgoingContent c;
  c.is_action = true;
  c.reply_to = std::move(reply_to);
  return send_with(state, std::move(conv), std::move(text), std::move(c));
}

MessageId react(CoreState& state, std::string conv, std::string target, std::string emoji, bool remove) {
  OutgoingContent c;
  // The emoji travels as the message's text, and the target id says what it belongs to. Taking a
  // reaction back sends the same content with react_remove set. No ownership is asked, since
  // reacting does not change the target's own text.
  c.react_target = std::move(target);
  c.react_remove = remove;
  return send_with(state, std::move(conv), std::move(emoji), std::move(c));
}

MessageId edit_message(CoreState& state, std::string conv, std::string target, std::string new_text) {
  auto allowed = co_await may_change(state, conv, target);
  if (!allowed) co_return unexpected(std::move(allowed).error());
  // A failed lookup and a plain "not yours" stay apart: the first returns the store's or server's
  // error, the second the fixed refusal text.
  if (!*allowed) co_return unexpected(CoreError::other(std::string(kEditNotOwnMessage)));
  OutgoingContent c;
  c.edit_target = std::move(target);
  auto sent = co_await send_content(state, std::move(conv), std::move(new_text), std::move(c));
  co_return sent;
}

MessageId delete_message(CoreState& state, std::string conv, std::string target) {
  const bool open_channel = conv.starts_with("open:");
  // Only a moderator of an open channel skips the ownership check. In "open:1" a moderator deletes
  // any post and others only their own; in "dm:1" the first test already decides, so moderation is
  // not looked up and may_change runs for everyone.
  if (!open_channel || !moderates_channel(state, conv)) {
    auto allowed = co_await may_change(state, conv, target);
    if (!allowed) co_return unexpected(std::move(allowed).error());
    if (!*allowed)
      co_return unexpected(CoreError::other(std::string(open_channel ? kDeleteNotOwnPost : kDeleteNotOwnMessage)));
  }
  OutgoingContent c;
  c.delete_target = std::move(target);
  // The text is empty because the target id in the content carries the whole request.
  auto sent = co_await send_content(state, std::move(conv), std::string(), std::move(c));
  co_return sent;
}

MessageId send_attachment(CoreState& state, std::string conv, std::string text, std::string attachment_json,
                          std::optional<std::string> reply_to) {
  OutgoingContent c;
  c.attachment = std::move(attachment_json);
  c.reply_to = std::move(reply_to);
  return send_with(state, std::move(conv), std::move(text), std::move(c));
}

MessageId send_link_preview(CoreState& state, std::string conv, std::string text, std::string link_preview_json,
                            std::optional<std::string> reply_to) {
  OutgoingContent c;
  c.link_preview = std::move(link_preview_json);
  c.reply_to = std::move(reply_to);
  return send_with(state, std::move(conv), std::move(text), std::move(c));
}

MessageId forward_message(CoreState& state, std::string conv, std::string text,
                          std::optional<std::string> attachment_json, std::string orig_sender,
                          std::int64_t orig_sent_at, std::optional<std::string> origin_name) {
  OutgoingContent c;
  c.attachment = std::move(attachment_json);
  // The origin's name, sender and time are packed into one text in the content. The name may be
  // absent; sender and time are taken as the caller gives them.
  c.forwarded_from = write_forward_origin(ForwardOrigin{std::move(origin_name), std::move(orig_sender), orig_sent_at});
  return send_with(state, std::move(conv), std::move(text), std::move(c));
}

MessageId send_meeting(CoreState& state, std::string conv, std::string meeting_json) {
  // `conv` is copied into the query because the send below still needs it.
  const PluginScope scope = co_await polls::current_plugin_scope(state, std::string(kMeetingsPlugin), conv);
  // Enabled is tested before allowed, so with both false the user is told that meetings are
  // disabled, not that they are for moderators.
  if (!scope.enabled) co_return unexpected(CoreError::other(std::string(kMeetingsDisabled)));
  if (!scope.allowed) co_return unexpected(CoreError::other(std::string(kMeetingsModsOnly)));
  OutgoingContent c;
  c.meeting = std::move(meeting_json);
  auto sent = co_await send_content(state, std::move(conv), std::string(), std::move(c));
  co_return sent;
}

MessageId send_decorated(CoreState& state, std::string conv, std::string text, std::string decorations_json,
                         std::optional<std::string> reply_to) {
  if (!conv.starts_with("open:")) co_return unexpected(CoreError::other(std::string(kDecorationsOpenOnly)));
  const std::vector<std::string> kinds = state.conv_meta_cache.with([&](const TextMap<ConvMeta>& cache) {
    auto it = cache.find(conv);
    // A conversation that is not in the cache counts as having no decoration kinds enabled.
    return it == cache.end() ? std::vector<std::string>() : it->second.decorations_enabled;
  });
  OutgoingContent c;
  // Attachment and preview JSON go into the content as given, but decorations are parsed here
  // against the channel's enabled kinds. The kinds were copied out of the cache, so its lock is
  // free during parsing and sending.
  c.decorations = parse_message_decorations(decorations_json, EnabledKinds(kinds));
  c.reply_to = std::move(reply_to);
  auto sent = co_await send_content(state, std::move(conv), std::move(text), std::move(c));
  co_return sent;
}

}  // namespace velnor::api::messaging
