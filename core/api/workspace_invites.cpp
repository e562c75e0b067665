/*
 * Mints, lists, previews, redeems and revokes invite tokens, each through one request to the
 * server. Replies may leave fields empty or zero, and these are filled in on the way back to the
 * caller: listing and previewing share apply_invite_defaults, and redeeming has a default of its
 * own for the status. Nothing is filled in on the way out, so a request carries just what the
 * caller passed.
 */
#include "core/api/workspace_invites.h"

#include <algorithm>
#include <utility>

#include "core/api/checked_reply.h"

namespace velnor::api::workspace {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

void apply_invite_defaults(std::string& admit_mode, std::int32_t& max_uses) {
  // Each value is judged by itself: an empty mode with 5 uses becomes "join" with 5, and a set
  // mode with 0 uses keeps its mode and gets 1. Only exactly 0 is replaced, so a negative maximum
  // passes through.
  if (admit_mode.empty()) admit_mode = kDefaultAdmitMode;
  if (max_uses == 0) max_uses = kDefaultMaxUses;
}

Op<InviteToken> mint_invite(CoreState& state, std::string workspace_id, std::int64_t ttl_seconds,
                            std::int32_t max_uses, std::string admit_mode) {
  // The read defaults are not applied here. A `max_uses` of 0 is sent as 0, and reads as 1 if the
  // server lists the invite with 0.
  proto::ClientFrame request =
      client_frame(proto::MintInviteRequest{std::move(workspace_id), ttl_seconds, max_uses, std::move(admit_mode)});
  auto reply = co_await request_checked<proto::InviteMinted>(state, std::move(request), "mint invite");
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return InviteToken{std::move(reply->token), reply->expires_at};
}

Op<std::vector<proto::Invite>> list_invites(CoreState& state, std::string workspace_id) {
  // The matcher holds this view while the reply is awaited, so `workspace_id` has to stay unmoved
  // and the request takes a copy.
  const std::string_view asked = workspace_id;
  auto of_workspace = match_kind_if<proto::InviteList>([asked](const proto::InviteList& list) {
    return std::none_of(list.invites.begin(), list.invites.end(),
                        [asked](const proto::Invite& i) { return names_another(i.workspace_id, asked); });
  });
  proto::ClientFrame request = client_frame(proto::ListInvitesRequest{workspace_id});
  auto reply = co_await request_reply(state, std::move(request), "list invites", of_workspace);
  if (!reply) co_return unexpected(std::move(reply).error());
  // Changes the entries in place, and so has to run before the vector is moved into the result.
  for (proto::Invite& invite : reply->invites) apply_invite_defaults(invite.admit_mode, invite.max_uses);
  co_return std::move(reply->invites);
}

Op<InvitePreviewView> preview_invite(CoreState& state, std::string token) {
  proto::ClientFrame request = client_frame(proto::PreviewInviteRequest{std::move(token)});
  auto reply = co_await request_checked<proto::InvitePreview>(state, std::move(request), "preview invite");
  if (!reply) co_return unexpected(std::move(reply).error());
  // Filled by position: the order here has to follow the fields of InvitePreviewView, and
  // `max_uses` comes before `uses`.
  InvitePreviewView view{std::move(reply->workspace_id), std::move(reply->workspace_name),
                         std::move(reply->workspace_icon), reply->expires_at,
                         std::move(reply->status),       std::move(reply->admit_mode),
                         reply->max_uses,                reply->uses};
  // Works on the view and not on the reply, whose strings have been moved out by now.
  apply_invite_defaults(view.admit_mode, view.max_uses);
  co_return view;
}

Op<JoinRequestStatus> redeem_invite(CoreState& state, std::string token) {
  proto::ClientFrame request = client_frame(proto::RedeemInviteRequest{std::move(token)});
  auto reply = co_await request_checked<proto::InviteRedeemed>(state, std::move(request), "redeem invite");
  if (!reply) co_return unexpected(std::move(reply).error());
  JoinRequestStatus status{std::move(reply->workspace_id), std::move(reply->status), reply->request_id};
  // Any status the server does name is kept as it is, so callers must read it before treating a
  // successful result as a membership. `request_id` is passed on whatever the status.
  if (status.status.empty()) status.status = kJoinedStatus;
  co_return status;
}

Op<void> revoke_invite(CoreState& state, std::string token) {
  proto::ClientFrame request = client_frame(proto::RevokeInviteRequest{std::move(token)});
  auto done = co_await request_acknowledged<proto::InviteRevoked>(state, std::move(request), "revoke invite");
  co_return done;
}

}  // namespace velnor::api::workspace
