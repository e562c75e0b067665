// Open channels: listing them, their kept posts paged by sequence number, attachment pages and the context
// around a post, search over the asker's channels, pins, the public view, and the channel's settings and
// moderation, each acknowledged naming its channel. Joining is open-channel administration
// (handle_open_channel_admin.cpp).
//
// The server's rules, which are its own: anyone registered may list the open channels; only members read,
// search and pin. An encrypted conversation's members pin and unpin any id in it (the server reads none of
// its messages): its pins are listed by id alone, and the other members are told of each change. The owner
// and the channel admins change the channel's settings, roles, public view and decorations; moderators also
// mute, unmute, pin and unpin; the owner alone hands the channel over. Anyone else is refused with the
// missing right as the reason; a channel the server does not know is refused with an empty reason. A page
// without a limit holds at most kDefaultPageLimit posts. Posting (the rules open_post_refusal gives):
// members only, none while muted; in a moderators-only channel only moderators write messages, in a
// thread-only channel others only reply, and slow mode lets a member who moderates nothing write one
// message per interval; anyone may react and edit, and only moderators delete another's post. A decoration
// script is kept only when it passes the decoration scripts' checks. A role, the posting rules, a pin and a
// message's decorations, once changed, are told to the channel's members.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "decorations/script_validation.h"
#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

constexpr std::uint32_t kDefaultPageLimit = 50;
constexpr std::uint32_t kDefaultContextRadius = 5;
// The end of a mute given no duration: far beyond any test.
constexpr std::int64_t kMutedUntilLifted = std::int64_t{1} << 62;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void erase_all(std::vector<std::string>& list, const std::string& item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

std::string_view refusal_of(Right right) {
  switch (right) {
    case Right::Read: return "not a member";
    case Right::Moderate: return "not a moderator";
    case Right::Manage: return "not a channel admin";
    case Right::Own: return "not the channel owner";
  }
  return "";
}

/// The posts of a page: the newest `limit` below `before` (any when 0) and above `after` (any when 0), or,
/// with only `after` given, the oldest `limit` above it; ascending either way. `more` says whether posts
/// beyond the page's far end match too.
std::vector<proto::OpenPost> page_of(const std::vector<proto::OpenPost>& posts, std::uint64_t before,
                                     std::uint64_t after, std::uint32_t limit, bool attachments_only, bool& more) {
  const std::size_t count = limit == 0 ? kDefaultPageLimit : limit;
  std::vector<proto::OpenPost> matching;
  for (const proto::OpenPost& p : posts) {
    if (before != 0 && p.seq >= before) continue;
    if (after != 0 && p.seq <= after) continue;
    if (attachments_only && p.attachment_json.empty()) continue;
    matching.push_back(p);
  }
  more = matching.size() > count;
  if (!more) return matching;
  if (before == 0 && after != 0) return {matching.begin(), matching.begin() + static_cast<std::ptrdiff_t>(count)};
  return {matching.end() - static_cast<std::ptrdiff_t>(count), matching.end()};
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

proto::OpenPost* post_in(ConversationRecord& conv, const std::string& id) {
  for (proto::OpenPost& p : conv.posts) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

/// Whether `post` is a message of its own (not a reaction, an edit or a deletion).
bool is_message(const proto::OpenPost& post) {
  return post.react_target.empty() && post.edit_target.empty() && post.delete_target.empty();
}

}  // namespace

bool holds(const proto::ConversationMeta& meta, const std::string& user, Right right) {
  const bool owner = meta.owner_user_id == user;
  const bool admin = owner || contains(meta.channel_admins, user);
  switch (right) {
    case Right::Read: return has_member(meta, user);
    case Right::Moderate: return admin || contains(meta.moderators, user);
    case Right::Manage: return admin;
    case Right::Own: return owner;
  }
  return false;
}

ConversationRecord* channel_with_right(Exchange& ex, const std::string& conv, Right right) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return nullptr;
  auto it = ex.state.conversations.find(conv);
  if (it == ex.state.conversations.end() || it->second.meta.kind != "open") {
    ex.reject("");
    return nullptr;
  }
  if (!holds(it->second.meta, device->user_id, right)) {
    ex.reject(refusal_of(right));
    return nullptr;
  }
  return &it->second;
}

std::string open_post_refusal(ConversationRecord& conv, const std::string& user, const proto::OpenPost& post,
                              std::int64_t now_ms) {
  const proto::ConversationMeta& meta = conv.meta;
  if (!has_member(meta, user)) return "you are not a member of this channel";
  const bool moderates = holds(meta, user, Right::Moderate);
  const auto muted = conv.muted_until.find(user);
  if (muted != conv.muted_until.end() && muted->second > now_ms) return "you are muted in this channel";
  if (!post.delete_target.empty() && !moderates) {
    const proto::OpenPost* target = post_in(conv, post.delete_target);
    if (target != nullptr && target->sender_user != user) return "only moderators may delete another member's post";
  }
  if (!is_message(post) || moderates) return "";
  if (meta.mods_only) return "only moderators may post in this channel";
  if (meta.thread_only && post.reply_to.empty()) return "this channel takes replies in threads only";
  if (meta.slow_mode_secs > 0) {
    const auto last = conv.last_message_ms.find(user);
    const std::int64_t wait_ms = static_cast<std::int64_t>(meta.slow_mode_secs) * 1000;
    if (last != conv.last_message_ms.end() && now_ms - last->second < wait_ms) {
      return "slow mode is on: one message every " + std::to_string(meta.slow_mode_secs) + " seconds";
    }
    conv.last_message_ms[user] = now_ms;
  }
  return "";
}

void push_to_members(Router::State& state, const ConversationRecord& conv, const proto::Payload& payload,
                     std::string_view except_device) {
  for (const std::string& user_id : conv.meta.member_users) {
    auto user = state.users.find(user_id);
    if (user == state.users.end()) continue;
    for (const std::string& d : user->second.devices) {
      if (d != except_device) push_frame(state, d, payload);
    }
  }
}

namespace {

/// Answers `answer` to the asker and, when it reports no error, tells the channel's other members' devices
/// of it: a role, the posting rules, a pin or a message's decorations changed for everyone.
template <class Answer>
void answer_and_tell(Exchange& ex, const ConversationRecord& conv, Answer answer) {
  if (answer.error.empty()) push_to_members(ex.state, conv, proto::Payload(answer), ex.device()->id);
  ex.reply(std::move(answer));
}

}  // namespace

void handle(Exchange& ex, const proto::ListOpenChannelsRequest&) {
  if (ex.require_device() == nullptr) return;
  proto::OpenChannelList list;
  for (const auto& [id, conv] : ex.state.conversations) {
    if (conv.meta.kind == "open") list.channels.push_back(conv.meta);
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::OpenHistoryRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conversation, Right::Read);
  if (conv == nullptr) return;
  proto::OpenHistory page{r.conversation, {}, false};
  page.posts = page_of(conv->posts, r.before_seq, r.after_seq, r.limit, false, page.has_more);
  ex.reply(std::move(page));
}

void handle(Exchange& ex, const proto::OpenAttachmentsRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conversation, Right::Read);
  if (conv == nullptr) return;
  proto::OpenAttachments page;
  page.conv = r.conversation;
  page.posts = page_of(conv->posts, r.before_seq, 0, r.limit, true, page.has_more);
  ex.reply(std::move(page));
}

void handle(Exchange& ex, const proto::OpenContextRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conversation, Right::Read);
  if (conv == nullptr) return;
  const auto& posts = conv->posts;
  auto anchor = std::find_if(posts.begin(), posts.end(), [&](const proto::OpenPost& p) { return p.id == r.anchor_id; });
  if (anchor == posts.end()) {
    ex.reject("unknown message");
    return;
  }
  const std::ptrdiff_t radius = r.radius == 0 ? kDefaultContextRadius : r.radius;
  const auto first = anchor - std::min(radius, anchor - posts.begin());
  const auto last = anchor + 1 + std::min(radius, posts.end() - anchor - 1);
  ex.reply(proto::OpenContext{r.conversation, {first, last}, r.anchor_id, first != posts.begin(), last != posts.end()});
}

void handle(Exchange& ex, const proto::OpenSearchRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  const std::string query = lowered(r.query);
  const std::size_t limit = r.limit == 0 ? kDefaultPageLimit : r.limit;
  proto::OpenSearchResults results;
  for (const auto& [id, conv] : ex.state.conversations) {
    if (conv.meta.kind != "open" || !has_member(conv.meta, device->user_id)) continue;
    if (!r.conv.empty() && id != r.conv) continue;
    for (const proto::OpenPost& p : conv.posts) {
      if (results.results.size() == limit) break;
      if (!p.text.empty() && lowered(p.text).find(query) != std::string::npos) results.results.push_back(p);
    }
  }
  ex.reply(std::move(results));
}

// An encrypted conversation's pins: the server cannot read its messages, so it keeps the ids its members
// pin, lists them as posts that carry only their id, and tells the other members of each change.
ConversationRecord* encrypted_with_member(Exchange& ex, const std::string& conv, std::string& user) {
  auto it = ex.state.conversations.find(conv);
  DeviceRecord* device = ex.device();
  if (it == ex.state.conversations.end() || it->second.meta.kind == "open" || device == nullptr ||
      !has_member(it->second.meta, device->user_id)) {
    return nullptr;
  }
  user = device->user_id;
  return &it->second;
}

void answer_encrypted_pin(Exchange& ex, ConversationRecord& conv, const std::string& user, proto::MessagePinned answer) {
  if (answer.error.empty()) {
    for (const std::string& member : conv.meta.member_users) {
      if (member != user) ex.push_to_user(member, answer);
    }
  }
  ex.reply(std::move(answer));
}

void handle(Exchange& ex, const proto::ListPinnedRequest& r) {
  std::string user;
  if (ConversationRecord* encrypted = encrypted_with_member(ex, r.conv, user)) {
    proto::PinnedMessages pinned{r.conv, {}, ""};
    for (const std::string& id : encrypted->pinned) pinned.posts.push_back(proto::OpenPost{.conv = r.conv, .id = id});
    return ex.reply(std::move(pinned));
  }
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Read);
  if (conv == nullptr) return;
  proto::PinnedMessages pinned{r.conv, {}, ""};
  for (const std::string& id : conv->pinned) {
    if (const proto::OpenPost* p = post_in(*conv, id)) pinned.posts.push_back(*p);
  }
  ex.reply(std::move(pinned));
}

void handle(Exchange& ex, const proto::PinMessageRequest& r) {
  std::string user;
  if (ConversationRecord* encrypted = encrypted_with_member(ex, r.conv, user)) {
    if (!r.message_id.empty() && !contains(encrypted->pinned, r.message_id)) encrypted->pinned.push_back(r.message_id);
    return answer_encrypted_pin(ex, *encrypted, user,
                                proto::MessagePinned{r.conv, r.message_id, true, r.message_id.empty() ? "unknown message" : ""});
  }
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Moderate);
  if (conv == nullptr) return;
  proto::MessagePinned answer{r.conv, r.message_id, true, ""};
  if (post_in(*conv, r.message_id) == nullptr) {
    answer.error = "unknown message";
  } else if (!contains(conv->pinned, r.message_id)) {
    conv->pinned.push_back(r.message_id);
  }
  answer_and_tell(ex, *conv, std::move(answer));
}

void handle(Exchange& ex, const proto::UnpinMessageRequest& r) {
  std::string user;
  if (ConversationRecord* encrypted = encrypted_with_member(ex, r.conv, user)) {
    const bool was = contains(encrypted->pinned, r.message_id);
    erase_all(encrypted->pinned, r.message_id);
    return answer_encrypted_pin(ex, *encrypted, user, proto::MessagePinned{r.conv, r.message_id, false, was ? "" : "not pinned"});
  }
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Moderate);
  if (conv == nullptr) return;
  proto::MessagePinned answer{r.conv, r.message_id, false, ""};
  if (!contains(conv->pinned, r.message_id)) answer.error = "not pinned";
  erase_all(conv->pinned, r.message_id);
  answer_and_tell(ex, *conv, std::move(answer));
}

void handle(Exchange& ex, const proto::GetPublicViewRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Read);
  if (conv == nullptr) return;
  ex.reply(proto::PublicViewState{r.conv, conv->meta.has_public_view, conv->public_view_token, ""});
}

void handle(Exchange& ex, const proto::SetPublicViewRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Manage);
  if (conv == nullptr) return;
  if (r.enabled && !conv->meta.has_public_view) conv->public_view_token = ex.new_id("view-");
  if (!r.enabled) conv->public_view_token.clear();
  conv->meta.has_public_view = r.enabled;
  ex.reply(proto::PublicViewState{r.conv, r.enabled, conv->public_view_token, ""});
}

void handle(Exchange& ex, const proto::SetChannelModeRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Manage);
  if (conv == nullptr) return;
  conv->meta.mods_only = r.mods_only;
  conv->meta.thread_only = r.thread_only;
  conv->meta.meeting_gated = r.meeting_gated;
  answer_and_tell(ex, *conv, proto::ChannelModeSet{r.conv, r.mods_only, r.thread_only, r.meeting_gated, ""});
}

void handle(Exchange& ex, const proto::SetChannelSlowModeRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Manage);
  if (conv == nullptr) return;
  conv->meta.slow_mode_secs = r.slow_mode_secs;
  answer_and_tell(ex, *conv, proto::ChannelSlowModeSet{r.conv, r.slow_mode_secs, ""});
}

// The roles: "admin", "moderator" and "member" (neither).
void handle(Exchange& ex, const proto::SetChannelRoleRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Manage);
  if (conv == nullptr) return;
  proto::ChannelRoleSet answer{r.conv, r.user_id, r.role, ""};
  if (r.role != "admin" && r.role != "moderator" && r.role != "member") {
    answer.error = "unknown role";
  } else if (!has_member(conv->meta, r.user_id)) {
    answer.error = "not a member";
  } else {
    erase_all(conv->meta.channel_admins, r.user_id);
    erase_all(conv->meta.moderators, r.user_id);
    if (r.role == "admin") conv->meta.channel_admins.push_back(r.user_id);
    if (r.role == "moderator") conv->meta.moderators.push_back(r.user_id);
  }
  answer_and_tell(ex, *conv, std::move(answer));
}

// A mute of 0 seconds lasts until it is lifted. The members hear of a mute and of its end.
void handle(Exchange& ex, const proto::MuteMemberRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Moderate);
  if (conv == nullptr) return;
  if (!has_member(conv->meta, r.user_id)) {
    ex.reply(proto::MemberMuted{r.conv, r.user_id, false, 0, "", "not a member"});
    return;
  }
  const std::int64_t until = r.duration_secs == 0 ? kMutedUntilLifted
                                                  : ex.clock.now_ms() + static_cast<std::int64_t>(r.duration_secs) * 1000;
  conv->muted_until[r.user_id] = until;
  const proto::MemberMuted muted{r.conv, r.user_id, true, until, r.reason, ""};
  push_to_members(ex.state, *conv, muted, ex.device()->id);
  ex.reply(muted);
}

void handle(Exchange& ex, const proto::UnmuteMemberRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Moderate);
  if (conv == nullptr) return;
  conv->muted_until.erase(r.user_id);
  const proto::MemberMuted lifted{r.conv, r.user_id, false, 0, "", ""};
  push_to_members(ex.state, *conv, lifted, ex.device()->id);
  ex.reply(lifted);
}

void handle(Exchange& ex, const proto::SetChannelDecorationsRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Manage);
  if (conv == nullptr) return;
  conv->meta.decorations_enabled = r.enabled_kinds;
  ex.reply(proto::ChannelDecorationsSet{r.conv, r.enabled_kinds, ""});
}

// A script is kept only when it passes the checks of the decoration scripts; a refused one is answered with
// the check's code. An empty script takes the channel's away.
void handle(Exchange& ex, const proto::SetChannelDecorationScriptRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Manage);
  if (conv == nullptr) return;
  if (!r.script_json.empty()) {
    if (auto valid = validate_decoration_script(r.script_json); !valid) {
      ex.reply(proto::ChannelDecorationScriptSet{r.conv, "", std::string(script_error_code(valid.error()))});
      return;
    }
  }
  conv->meta.decoration_script = r.script_json;
  ex.reply(proto::ChannelDecorationScriptSet{r.conv, r.script_json, ""});
}

// A member decorates their own posts; moderators decorate any.
void handle(Exchange& ex, const proto::SetMessageDecorationsRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Read);
  if (conv == nullptr) return;
  const std::string& user = ex.device()->user_id;
  proto::OpenPost* post = post_in(*conv, r.message_id);
  if (post == nullptr) {
    ex.reply(proto::MessageDecorationsSet{r.conv, r.message_id, "", user, "unknown message"});
    return;
  }
  if (post->sender_user != user && !holds(conv->meta, user, Right::Moderate)) {
    ex.reject(refusal_of(Right::Moderate));
    return;
  }
  post->decorations_json = r.decorations_json;
  answer_and_tell(ex, *conv, proto::MessageDecorationsSet{r.conv, r.message_id, r.decorations_json, user, ""});
}

// The former owner keeps `retain_role` ("admin", "moderator", or anything else: a plain member).
void handle(Exchange& ex, const proto::TransferChannelOwnershipRequest& r) {
  ConversationRecord* conv = channel_with_right(ex, r.conv, Right::Own);
  if (conv == nullptr) return;
  proto::ChannelOwnershipTransferred answer{r.conv, r.user_id, conv->meta.owner_user_id, r.retain_role, ""};
  if (!has_member(conv->meta, r.user_id)) {
    answer.error = "not a member";
  } else {
    const std::string former = conv->meta.owner_user_id;
    conv->meta.owner_user_id = r.user_id;
    erase_all(conv->meta.channel_admins, r.user_id);
    erase_all(conv->meta.moderators, r.user_id);
    if (r.retain_role == "admin") conv->meta.channel_admins.push_back(former);
    if (r.retain_role == "moderator") conv->meta.moderators.push_back(former);
  }
  answer_and_tell(ex, *conv, std::move(answer));
}

}  // namespace velnor::test_server
