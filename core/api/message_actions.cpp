#include "core/api/message_actions.h"

#include <utility>
#include <vector>

#include "core/api/messaging.h"
#include "core/content/sub_records.h"
#include "core/plugin_scope.h"
#include "decorations/selection.h"

namespace velnor::api::messaging {

namespace {

MessageId send_with(CoreState& state, std::string conv, std::string text, OutgoingContent content) {
  auto sent = co_await send_content(state, std::move(conv), std::move(text), std::move(content));
  co_return sent;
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
  c.react_target = std::move(target);
  c.react_remove = remove;
  return send_with(state, std::move(conv), std::move(emoji), std::move(c));
}

MessageId edit_message(CoreState& state, std::string conv, std::string target, std::string new_text) {
  OutgoingContent c;
  c.edit_target = std::move(target);
  return send_with(state, std::move(conv), std::move(new_text), std::move(c));
}

MessageId delete_message(CoreState& state, std::string conv, std::string target) {
  OutgoingContent c;
  c.delete_target = std::move(target);
  return send_with(state, std::move(conv), std::string(), std::move(c));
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
  c.forwarded_from = write_forward_origin(ForwardOrigin{std::move(origin_name), std::move(orig_sender), orig_sent_at});
  return send_with(state, std::move(conv), std::move(text), std::move(c));
}

MessageId send_meeting(CoreState& state, std::string conv, std::string meeting_json) {
  const PluginScope scope = plugin_scope_check(state, kMeetingsPlugin, conv);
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
    return it == cache.end() ? std::vector<std::string>() : it->second.decorations_enabled;
  });
  OutgoingContent c;
  c.decorations = parse_message_decorations(decorations_json, EnabledKinds(kinds));
  c.reply_to = std::move(reply_to);
  auto sent = co_await send_content(state, std::move(conv), std::move(text), std::move(c));
  co_return sent;
}

}  // namespace velnor::api::messaging
