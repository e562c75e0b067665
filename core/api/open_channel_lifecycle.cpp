#include <utility>

#include "core/api/conversations.h"
#include "core/api/local_state.h"
#include "core/api/open_channel.h"
#include "core/api/open_channel_replies.h"
#include "core/ids.h"

namespace velnor::api::open_channel {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

Op<std::string> create_open_channel(CoreState& state, std::string name, std::string workspace_id) {
  auto id = new_random_id("open:");
  if (!id) co_return unexpected(std::move(id).error());
  // The announcement awaits no answer: the join reads the server's record of the channel.
  auto announced = co_await conversations::send_create_conversation(state, *id, std::string(kOpenChannelKind),
                                                                    std::move(name), std::string(),
                                                                    std::move(workspace_id));
  if (!announced) co_return unexpected(std::move(announced).error());
  auto joined = co_await join_open_channel(state, *id);
  if (!joined) co_return unexpected(std::move(joined).error());
  co_return std::move(*id);
}

namespace {

/// The open channels the server lists, each as the core's record.
Op<std::vector<ConvMeta>> read_open_channels(CoreState& state) {
  // The request names nothing, so the first list is the answer.
  proto::ClientFrame request = client_frame(proto::ListOpenChannelsRequest{});
  auto reply = co_await request_reply(state, std::move(request), "open channels", &match_kind<proto::OpenChannelList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  std::vector<ConvMeta> channels;
  channels.reserve(reply->channels.size());
  for (const proto::ConversationMeta& meta : reply->channels) {
    ConvMeta channel = conversations::conv_meta_of(meta);
    // Unsecured-DM consent means nothing for an open channel, whatever the server sent.
    channel.unsecured_consent.clear();
    channel.unsecured_invitee.clear();
    channels.push_back(std::move(channel));
  }
  co_return channels;
}

/// Takes the listed records of the channels the core keeps a record of, and of `joined`, into the cache and
/// the store: what the core decides of a channel (its plugins, its moderators, the decorations it allows)
/// rests on the record as the server holds it now. A record the store refuses stays cached.
boost::asio::awaitable<void> take_listed_records(CoreState& state, const std::vector<ConvMeta>& channels,
                                                 const std::string& joined) {
  for (const ConvMeta& channel : channels) {
    const bool kept = channel.id == joined || state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) {
      return cache.contains(channel.id);
    });
    if (!kept) continue;
    state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) { cache.insert_or_assign(channel.id, channel); });
    auto stored = co_await state.store->put_conv_meta(channel);
    (void)stored;
  }
}

}  // namespace

Op<void> join_open_channel(CoreState& state, std::string conv) {
  proto::ClientFrame request = client_frame(proto::JoinOpenChannelRequest{conv});
  auto sent = co_await state.transport->send(std::move(request));
  if (!sent) co_return unexpected(std::move(sent).error());
  auto added = co_await state.store->add_conversation(conv);
  if (!added) co_return added;
  // The join awaits no answer of its own; the channel's record is read at once, so that the core knows
  // the channel from its first post. A listing that fails leaves the record to the next one: the join
  // stands.
  auto listed = co_await read_open_channels(state);
  if (listed) co_await take_listed_records(state, *listed, conv);
  co_return CoreResult<void>{};
}

Op<void> leave_open_channel(CoreState& state, std::string conv) {
  // The server's answer names the member who left: this user, once known.
  auto match = reply_about_member<proto::OpenMemberRemoved>(conv, core_self_user_id(state));
  proto::ClientFrame request = client_frame(proto::LeaveOpenChannelRequest{std::move(conv)});
  auto done =
      co_await request_acknowledged<proto::OpenMemberRemoved>(state, std::move(request), "leave open channel", match);
  co_return done;
}

Op<std::vector<ConvMeta>> list_open_channels(CoreState& state) {
  auto channels = co_await read_open_channels(state);
  if (!channels) co_return channels;
  co_await take_listed_records(state, *channels, std::string());
  co_return channels;
}

Op<std::string> rename_channel(CoreState& state, std::string conv, std::string name) {
  auto match = reply_about<proto::ChannelRenamed>(conv);
  proto::ClientFrame request = client_frame(proto::RenameChannelRequest{conv, std::move(name)});
  auto reply = co_await request_checked<proto::ChannelRenamed>(state, std::move(request), "rename channel", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  // Only the cache takes the name: the stored record is replaced by the next listing.
  state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) {
    auto it = cache.find(conv);
    if (it != cache.end()) it->second.name = reply->name;
  });
  co_return std::move(reply->name);
}

Op<void> set_open_channel_archived(CoreState& state, std::string conv, bool archived) {
  auto match = reply_about<proto::OpenChannelArchivedSet>(conv);
  proto::ClientFrame request = client_frame(proto::SetOpenChannelArchivedRequest{std::move(conv), archived});
  auto done = co_await request_acknowledged<proto::OpenChannelArchivedSet>(state, std::move(request),
                                                                           "set open channel archived", match);
  co_return done;
}

Op<void> set_open_channel_admission(CoreState& state, std::string conv, std::string admission) {
  auto match = reply_about<proto::OpenChannelAdmissionSet>(conv);
  proto::ClientFrame request =
      client_frame(proto::SetOpenChannelAdmissionRequest{std::move(conv), std::move(admission)});
  auto done = co_await request_acknowledged<proto::OpenChannelAdmissionSet>(state, std::move(request),
                                                                            "set open channel admission", match);
  co_return done;
}

Op<void> set_open_channel_auto_join(CoreState& state, std::string conv, bool auto_join) {
  auto match = reply_about<proto::OpenChannelAutoJoinSet>(conv);
  proto::ClientFrame request = client_frame(proto::SetOpenChannelAutoJoinRequest{std::move(conv), auto_join});
  auto done = co_await request_acknowledged<proto::OpenChannelAutoJoinSet>(state, std::move(request),
                                                                           "set open channel auto-join", match);
  co_return done;
}

Op<TransferResult> transfer_open_channel(CoreState& state, std::string conv, std::string workspace_id,
                                         std::string member_policy) {
  auto match = reply_about<proto::OpenChannelTransferred>(conv);
  proto::ClientFrame request =
      client_frame(proto::TransferOpenChannelRequest{conv, std::move(workspace_id), std::move(member_policy)});
  auto reply = co_await request_checked<proto::OpenChannelTransferred>(state, std::move(request),
                                                                       "transfer open channel", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  std::optional<ConvMeta> moved = state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) -> std::optional<ConvMeta> {
    auto it = cache.find(conv);
    if (it == cache.end()) return std::nullopt;
    it->second.workspace_id = reply->workspace_id;
    return it->second;
  });
  if (moved) {
    // The server has moved the channel whatever happens here; the cache keeps the new workspace.
    auto stored = co_await state.store->put_conv_meta(*moved);
    if (!stored) co_return unexpected(std::move(stored).error());
  }
  co_return TransferResult{std::move(reply->dropped), std::move(reply->invited)};
}

Op<void> add_open_member(CoreState& state, std::string conv, std::string user_id) {
  auto match = reply_about_member<proto::OpenMemberAdded>(conv, user_id);
  proto::ClientFrame request = client_frame(proto::AddOpenMemberRequest{std::move(conv), std::move(user_id)});
  auto done =
      co_await request_acknowledged<proto::OpenMemberAdded>(state, std::move(request), "add open member", match);
  co_return done;
}

Op<void> remove_open_member(CoreState& state, std::string conv, std::string user_id) {
  auto match = reply_about_member<proto::OpenMemberRemoved>(conv, user_id);
  proto::ClientFrame request = client_frame(proto::RemoveOpenMemberRequest{std::move(conv), std::move(user_id)});
  auto done =
      co_await request_acknowledged<proto::OpenMemberRemoved>(state, std::move(request), "remove open member", match);
  co_return done;
}

}  // namespace velnor::api::open_channel
