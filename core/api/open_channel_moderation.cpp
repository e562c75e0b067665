/*
 * Sends an open channel's moderation and settings requests to the server and waits for the
 * matching answer to each. Every coroutine here follows one path: build a matcher from the
 * target's ids, move those ids into a client frame, then await the reply the matcher accepts.
 * Calls that only need confirmation go through request_acknowledged, while those that return data
 * use request_checked and take a field out of the reply. No channel or member state is updated
 * here; state is only passed on to the request helpers.
 */
#include <utility>

#include "core/api/open_channel.h"
#include "core/api/open_channel_replies.h"

namespace velnor::api::open_channel {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

Op<void> mute_member(CoreState& state, std::string conv, std::string user_id, std::uint32_t duration_secs,
                     std::string reason) {
  // Must come before the request is built: the matcher takes its own copies of conv and user_id,
  // which are moved from just below. Built afterwards, it would compare replies with moved-from
  // strings.
  auto match = reply_about_member<proto::MemberMuted>(conv, user_id);
  proto::ClientFrame request =
      client_frame(proto::MuteMemberRequest{std::move(conv), std::move(user_id), duration_secs, std::move(reason)});
  auto done = co_await request_acknowledged<proto::MemberMuted>(state, std::move(request), "mute member", match);
  co_return done;
}

Op<void> unmute_member(CoreState& state, std::string conv, std::string user_id) {
  // Unmuting awaits the same reply kind as muting, so the matcher tells replies apart by channel
  // and member, not by which of the two was asked.
  auto match = reply_about_member<proto::MemberMuted>(conv, user_id);
  proto::ClientFrame request = client_frame(proto::UnmuteMemberRequest{std::move(conv), std::move(user_id)});
  auto done = co_await request_acknowledged<proto::MemberMuted>(state, std::move(request), "unmute member", match);
  co_return done;
}

Op<void> block_open_member(CoreState& state, std::string conv, std::string user_id) {
  auto match = reply_about_member<proto::OpenMemberBlocked>(conv, user_id);
  proto::ClientFrame request = client_frame(proto::BlockOpenMemberRequest{std::move(conv), std::move(user_id)});
  auto done =
      co_await request_acknowledged<proto::OpenMemberBlocked>(state, std::move(request), "block open member", match);
  co_return done;
}

Op<void> unblock_open_member(CoreState& state, std::string conv, std::string user_id) {
  auto match = reply_about_member<proto::OpenMemberBlocked>(conv, user_id);
  proto::ClientFrame request = client_frame(proto::UnblockOpenMemberRequest{std::move(conv), std::move(user_id)});
  auto done =
      co_await request_acknowledged<proto::OpenMemberBlocked>(state, std::move(request), "unblock open member", match);
  co_return done;
}

Op<std::vector<std::string>> list_blocked_open_members(CoreState& state, std::string conv) {
  // The request names no member, so the channel alone decides which reply is the answer.
  auto match = reply_about<proto::BlockedOpenMembers>(conv);
  proto::ClientFrame request = client_frame(proto::ListBlockedOpenMembersRequest{std::move(conv)});
  auto reply = co_await request_checked<proto::BlockedOpenMembers>(state, std::move(request),
                                                                   "list blocked open members", match);
  // An error leaves here, before the reply is dereferenced below.
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->user_ids);
}

Op<void> set_channel_role(CoreState& state, std::string conv, std::string user_id, std::string role) {
  auto match = reply_about_member<proto::ChannelRoleSet>(conv, user_id);
  proto::ClientFrame request =
      client_frame(proto::SetChannelRoleRequest{std::move(conv), std::move(user_id), std::move(role)});
  auto done = co_await request_acknowledged<proto::ChannelRoleSet>(state, std::move(request), "set channel role", match);
  co_return done;
}

// The request carries all three flags on each call, with no way to mark one as unchanged, so a
// caller changing one must also supply the values wanted for the other two.
Op<void> set_channel_mode(CoreState& state, std::string conv, bool mods_only, bool thread_only, bool meeting_gated) {
  auto match = reply_about<proto::ChannelModeSet>(conv);
  proto::ClientFrame request =
      client_frame(proto::SetChannelModeRequest{std::move(conv), mods_only, thread_only, meeting_gated});
  auto done = co_await request_acknowledged<proto::ChannelModeSet>(state, std::move(request), "set channel mode", match);
  co_return done;
}

// The seconds are sent as given, with no range check here.
Op<void> set_channel_slow_mode(CoreState& state, std::string conv, std::uint32_t slow_mode_secs) {
  auto match = reply_about<proto::ChannelSlowModeSet>(conv);
  proto::ClientFrame request = client_frame(proto::SetChannelSlowModeRequest{std::move(conv), slow_mode_secs});
  auto done = co_await request_acknowledged<proto::ChannelSlowModeSet>(state, std::move(request),
                                                                       "set channel slow mode", match);
  co_return done;
}

Op<std::string> transfer_channel_ownership(CoreState& state, std::string conv, std::string user_id,
                                           std::string retain_role) {
  // The member matched is the one receiving the channel, not the one giving it up. For a transfer
  // of c1 to u2, a reply naming c1 and u2 is taken, one naming c1 and u3 is not.
  auto match = reply_about_member<proto::ChannelOwnershipTransferred>(conv, user_id);
  proto::ClientFrame request = client_frame(
      proto::TransferChannelOwnershipRequest{std::move(conv), std::move(user_id), std::move(retain_role)});
  auto reply = co_await request_checked<proto::ChannelOwnershipTransferred>(state, std::move(request),
                                                                            "transfer channel ownership", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  // The result comes from the server's reply, since the caller never says who owned the channel
  // before.
  co_return std::move(reply->previous_owner);
}

}  // namespace velnor::api::open_channel
