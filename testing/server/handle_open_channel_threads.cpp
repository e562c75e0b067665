// Open channels' posts moved about: rerouted into another channel, a whole channel merged into another,
// posts gathered into a thread under a root and a thread released, and the channel's focus mode. Each is
// answered to the asker and told to the other members of the channels concerned, whose clients read them
// again.
//
// The server's rules, which are its own: moderators reroute posts, gather and release threads; a channel's
// admins merge it and set its focus mode. A thread is the posts whose reply_to names its root: gathering
// sets it, releasing clears it. A rerouted or merged post leaves its channel and is published in the other
// under its own id and sender, a rerouted one as a reply to the root asked for (or, as a thread, to the
// first post moved). A note is a post of the asker's in the channel the posts reach.

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <set>
#include <utility>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

/// The open channel `conv` of which `user` is a member, or null.
ConversationRecord* member_channel(Exchange& ex, const std::string& conv, const std::string& user) {
  auto it = ex.state.conversations.find(conv);
  if (it == ex.state.conversations.end() || it->second.meta.kind != "open") return nullptr;
  return has_member(it->second.meta, user) ? &it->second : nullptr;
}

/// Takes the post `id` out of `conv`'s posts: it, or none.
std::optional<proto::OpenPost> take_post(ConversationRecord& conv, const std::string& id) {
  auto it = std::find_if(conv.posts.begin(), conv.posts.end(),
                         [&](const proto::OpenPost& p) { return p.id == id; });
  if (it == conv.posts.end()) return std::nullopt;
  proto::OpenPost post = std::move(*it);
  conv.posts.erase(it);
  return post;
}

/// Publishes `note` in `conv` as a post of the asker's; nothing for an empty note.
void post_note(Exchange& ex, ConversationRecord& conv, const std::string& note, const std::string& reply_to) {
  if (note.empty()) return;
  const DeviceRecord& device = *ex.device();
  proto::OpenPost post;
  post.id = ex.new_id("note-");
  post.sender_user = device.user_id;
  post.sender_device = device.id;
  post.text = note;
  post.reply_to = reply_to;
  publish_post(ex.state, conv, std::move(post), ex.clock.now_ms(), "");
}

/// Answers `payload` to the asker and tells every other device of the members of `convs`.
void answer_and_tell(Exchange& ex, std::initializer_list<const ConversationRecord*> convs,
                     const proto::Payload& payload) {
  const std::string asker = ex.device()->id;
  std::set<std::string> told;
  for (const ConversationRecord* conv : convs) {
    for (const std::string& user_id : conv->meta.member_users) {
      auto user = ex.state.users.find(user_id);
      if (user == ex.state.users.end()) continue;
      for (const std::string& d : user->second.devices) {
        if (d != asker && told.insert(d).second) push_frame(ex.state, d, payload);
      }
    }
  }
  ex.reply(payload);
}

}  // namespace

void handle(Exchange& ex, const proto::RerouteMessagesRequest& r) {
  ConversationRecord* from = channel_with_right(ex, r.conv, Right::Moderate);
  if (from == nullptr) return;
  proto::MessagesRerouted out{r.conv, r.to_conv, {}, 0, "", r.to_reply_to};
  ConversationRecord* to = member_channel(ex, r.to_conv, ex.device()->user_id);
  if (to == nullptr || to == from) {
    out.error = "unknown target channel";
    ex.reply(std::move(out));
    return;
  }
  std::set<std::string> seen;
  for (const std::string& id : r.message_ids) {
    if (!seen.insert(id).second) continue;
    std::optional<proto::OpenPost> post = take_post(*from, id);
    if (!post) continue;
    post->reply_to = out.root_id;
    if (r.as_thread && out.root_id.empty()) out.root_id = post->id;
    publish_post(ex.state, *to, std::move(*post), ex.clock.now_ms(), "");
    out.moved_ids.push_back(id);
  }
  out.moved = static_cast<std::uint32_t>(out.moved_ids.size());
  post_note(ex, *to, r.note, out.root_id);
  answer_and_tell(ex, {from, to}, out);
}

void handle(Exchange& ex, const proto::MergeChannelsRequest& r) {
  ConversationRecord* from = channel_with_right(ex, r.conv, Right::Manage);
  if (from == nullptr) return;
  proto::ChannelsMerged out{r.conv, r.to_conv, "", 0, 0, ""};
  ConversationRecord* to = member_channel(ex, r.to_conv, ex.device()->user_id);
  if (to == nullptr || to == from) {
    out.error = "unknown target channel";
    ex.reply(std::move(out));
    return;
  }
  std::vector<proto::OpenPost> posts = std::move(from->posts);
  from->posts.clear();
  from->pinned.clear();
  for (proto::OpenPost& post : posts) {
    publish_post(ex.state, *to, std::move(post), ex.clock.now_ms(), "");
    ++out.moved;
  }
  for (const std::string& user : from->meta.member_users) {
    if (has_member(to->meta, user)) continue;
    add_member(to->meta, user);
    ++out.members_added;
  }
  if (!r.name.empty()) to->meta.name = r.name;
  from->meta.archived = true;
  out.name = to->meta.name;
  post_note(ex, *to, r.note, "");
  answer_and_tell(ex, {from, to}, out);
}

void handle(Exchange& ex, const proto::ConsolidateThreadRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Moderate);
  if (conv == nullptr) return;
  proto::ThreadConsolidated out{r.conv, r.root_id, {}, 0, ""};
  const bool known_root = std::any_of(conv->posts.begin(), conv->posts.end(),
                                      [&](const proto::OpenPost& p) { return p.id == r.root_id; });
  if (!known_root) {
    out.error = "unknown message";
    ex.reply(std::move(out));
    return;
  }
  for (const std::string& id : r.message_ids) {
    if (id == r.root_id) continue;
    for (proto::OpenPost& p : conv->posts) {
      if (p.id != id || p.reply_to == r.root_id) continue;
      p.reply_to = r.root_id;
      out.folded_ids.push_back(id);
    }
  }
  out.folded = static_cast<std::uint32_t>(out.folded_ids.size());
  post_note(ex, *conv, r.note, r.root_id);
  answer_and_tell(ex, {conv}, out);
}

void handle(Exchange& ex, const proto::ReleaseFocusThreadRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Moderate);
  if (conv == nullptr) return;
  proto::FocusThreadReleased out{r.conv, r.root_id, 0, ""};
  for (proto::OpenPost& p : conv->posts) {
    if (r.root_id.empty() || p.reply_to != r.root_id) continue;
    p.reply_to.clear();
    ++out.released;
  }
  answer_and_tell(ex, {conv}, out);
}

void handle(Exchange& ex, const proto::SetFocusModeRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Manage);
  if (conv == nullptr) return;
  conv->meta.focus_mode = r.focus_mode;
  push_to_members(ex.state, *conv, proto::FocusModeChanged{r.conv, r.focus_mode, ex.device()->user_id},
                  ex.device()->id);
  ex.reply(proto::FocusModeSet{r.conv, r.focus_mode, ""});
}

}  // namespace velnor::test_server
