/*
 * Converts a server post into the stored message record by moving its texts across, field by
 * field. Optional texts pass through one helper that maps empty to absent, so later code can test
 * for presence alone.
 */
#include "core/open_post_message.h"

#include <optional>
#include <string>
#include <utility>

namespace velnor {

namespace {
// A non-empty text is moved out of the post, so each field can be read only once.
std::optional<std::string> unless_empty(std::string& text) {
  if (text.empty()) return std::nullopt;
  return std::optional<std::string>(std::move(text));
}
}  // namespace

WireMessage open_post_to_wire_message(proto::OpenPost post) {
  WireMessage m;
  m.id = std::move(post.id);
  m.sender = std::move(post.sender_device);
  m.sender_user = std::move(post.sender_user);
  m.body = std::move(post.text);
  // Absence matters here: OpenFold::add files a record under each target that is present, and an
  // empty but present one would group unrelated posts under the empty id.
  m.reply_to = unless_empty(post.reply_to);
  m.react_target = unless_empty(post.react_target);
  m.react_remove = post.react_remove;
  m.edit_target = unless_empty(post.edit_target);
  m.delete_target = unless_empty(post.delete_target);
  m.attachment = unless_empty(post.attachment_json);
  m.meeting = unless_empty(post.meeting_json);
  m.link_preview = unless_empty(post.link_preview_json);
  m.is_action = post.is_action;
  m.forwarded_from = unless_empty(post.forwarded_from);
  m.system_action = unless_empty(post.system_action);
  m.system_actor = unless_empty(post.system_actor);
  m.reroute = unless_empty(post.reroute_json);
  m.focus = unless_empty(post.focus_json);
  m.decorations = unless_empty(post.decorations_json);
  m.poll = unless_empty(post.poll_json);
  m.note = unless_empty(post.note_json);
  m.artifact = unless_empty(post.artifact_json);
  m.imported = unless_empty(post.import_json);
  m.sent_at = post.sent_at;
  return m;
}

}  // namespace velnor
