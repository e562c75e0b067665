// The ways into a workspace: invite tokens anyone holding them may redeem, invitations addressed to one
// user, and join requests the workspace's managers decide. Who may invite: the workspace's owner and
// admins, and its members unless the workspace keeps inviting members (or guests) to its managers; guests
// never. Every change is answered with its error text; a listing without an error field of its own is
// refused.

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

// Seven days, 604,800 seconds. It stands in when a mint request gives a ttl of 0, so a token
// without a stated lifetime still expires.
constexpr std::int64_t kDefaultInviteTtlSeconds = 7 * 24 * 3600;
constexpr std::string_view kNotManager = "not a workspace manager";

// Managers pass for whatever role is named, even with both restrict flags set. Beyond them only a
// user whose stored role is exactly "member" may invite, and only as "member" or "guest", each
// under its own flag. Because the manager branch never looks at `as_role`, a caller that takes the
// role from a client has to validate it separately.
bool may_invite(const WorkspaceRecord& ws, const std::string& user_id, std::string_view as_role) {
  if (can_manage(ws, user_id)) return true;
  auto role = ws.roles.find(user_id);
  // A user with no role in the workspace and a guest both end here.
  if (role == ws.roles.end() || role->second != "member") return false;
  if (as_role == "member") return !ws.info.restrict_invite_member;
  if (as_role == "guest") return !ws.info.restrict_invite_guest;
  return false;
}

// Null for an unknown id. The pointer leads to the stored record itself, so admitting a member
// through it changes the router's state.
WorkspaceRecord* find_workspace(Router::State& state, const std::string& id) {
  auto it = state.workspaces.find(id);
  return it == state.workspaces.end() ? nullptr : &it->second;
}

// The workspace `id` for a listing by one of its managers; refused otherwise.
const WorkspaceRecord* managed_listing(Exchange& ex, const std::string& id, const std::string& user_id) {
  // Callers use the result only as a yes or no. On null the refusal has already been sent, so they
  // must return without replying again.
  const WorkspaceRecord* ws = find_workspace(ex.state, id);
  if (ws == nullptr) {
    ex.reject("unknown workspace");
    return nullptr;
  }
  if (!can_manage(*ws, user_id)) {
    ex.reject(kNotManager);
    return nullptr;
  }
  return ws;
}

// A linear search by exact token, null when none matches. The result points into the stored list,
// which is how redeeming and revoking change the token in place. Appending to the list may
// invalidate it, so don't hold it across a mint.
proto::Invite* find_token(Router::State& state, const std::string& token) {
  auto& tokens = state.invites.tokens;
  auto it = std::find_if(tokens.begin(), tokens.end(), [&](const proto::Invite& i) { return i.token == token; });
  return it == tokens.end() ? nullptr : &*it;
}

// What a token can still do: "active", or why it cannot ("revoked", "expired", "used_up"). A negative use
// limit is none.
std::string token_status(const proto::Invite& invite, std::int64_t now_ms) {
  // The order decides which reason is given when several apply: a revoked token that has also
  // expired reads "revoked".
  if (invite.revoked) return "revoked";
  // The expiry instant itself is already too late: with expires_at 5000, a token is active at 4999
  // and expired at 5000.
  if (now_ms >= invite.expires_at) return "expired";
  // With max_uses 3 the third redemption still passes, since uses is 2 when checked, and the
  // fourth finds 3 >= 3. A limit of zero or below skips the test.
  if (invite.max_uses > 0 && invite.uses >= invite.max_uses) return "used_up";
  return "active";
}

// Turns a lifetime in seconds into an absolute time in milliseconds: now 1000 and ttl 60 give
// 61000. Expects a ttl that is not negative, which the mint handler checks first.
std::int64_t expiry_after(std::int64_t now_ms, std::int64_t ttl_seconds) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Compares by division because multiplying a huge ttl by 1000 would overflow a signed integer,
  // which is undefined. A ttl too large to represent becomes the latest possible time, in effect
  // no expiry.
  if (ttl_seconds > (kMax - now_ms) / 1000) return kMax;
  return now_ms + ttl_seconds * 1000;
}

// Only pending requests count, so a user who was rejected may ask again. Both ways of queuing a
// request, by token and by slug, check this first, which keeps a user to one open request per
// workspace whichever way it came.
bool has_pending_request(const Router::State& state, const std::string& workspace_id, const std::string& user_id) {
  return std::any_of(state.invites.join_requests.begin(), state.invites.join_requests.end(), [&](const auto& e) {
    const proto::JoinRequest& r = e.second;
    return r.workspace_id == workspace_id && r.user_id == user_id && r.status == "pending";
  });
}

// Queues a join request of `user_id` for `ws`; its id.
std::uint64_t queue_request(Exchange& ex, const WorkspaceRecord& ws, const std::string& user_id, std::string message) {
  // The counter is shared with invitations, so a join request and an invitation never get the same
  // id from it. Incrementing before use makes each id new, which matters because emplace would
  // leave an existing entry untouched.
  const std::uint64_t id = ++ex.state.invites.last_id;
  ex.state.invites.join_requests.emplace(
      id, proto::JoinRequest{.id = id,
                             .user_id = user_id,
                             .workspace_id = ws.info.id,
                             .message = std::move(message),
                             .status = "pending",
                             .requested_at = ex.clock.now_ms()});
  return id;
}

}  // namespace

// ---- invite tokens

void handle(Exchange& ex, const proto::MintInviteRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::InviteMinted out;
  const WorkspaceRecord* ws = find_workspace(ex.state, r.workspace_id);
  // An empty admit mode means "join": whoever redeems becomes a member at once, while "request"
  // only queues them for a manager's decision.
  const std::string admit_mode = r.admit_mode.empty() ? "join" : r.admit_mode;
  // The right checked is that of inviting a "member", because a redeemed token grants that role
  // and no other. The first failing check sets the error, and nothing is stored until all have
  // passed.
  if (ws == nullptr) {
    out.error = "unknown_workspace";
  } else if (!may_invite(*ws, device->user_id, "member")) {
    out.error = "not_authorized";
  } else if (r.ttl_seconds < 0) {
    out.error = "invalid_ttl";
  } else if (admit_mode != "join" && admit_mode != "request") {
    out.error = "unknown_admit_mode";
  }
  if (!out.error.empty()) {
    ex.reply(std::move(out));
    return;
  }
  // Zero means "use the default" for both limits: a ttl of 0 becomes seven days and max_uses of 0
  // becomes a single use. A negative max_uses is kept as given, and token_status reads it as no
  // limit.
  proto::Invite invite{.token = ex.new_id("invite-"),
                       .workspace_id = r.workspace_id,
                       .created_by = device->user_id,
                       .expires_at = expiry_after(ex.clock.now_ms(), r.ttl_seconds == 0 ? kDefaultInviteTtlSeconds
                                                                                       : r.ttl_seconds),
                       .max_uses = r.max_uses == 0 ? 1 : r.max_uses,
                       .admit_mode = admit_mode};
  // The reply is filled before the invite is moved into the list, since a moved-from object's
  // strings can no longer be relied on.
  out.token = invite.token;
  out.expires_at = invite.expires_at;
  out.max_uses = invite.max_uses;
  out.admit_mode = invite.admit_mode;
  ex.state.invites.tokens.push_back(std::move(invite));
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::PreviewInviteRequest& r) {
  if (ex.require_device() == nullptr) return;
  proto::InvitePreview out;
  const proto::Invite* invite = find_token(ex.state, r.token);
  // A token whose workspace can't be found is treated like an unknown one. A non-null `ws`
  // therefore also proves `invite` non-null, which the code below relies on.
  const WorkspaceRecord* ws = invite == nullptr ? nullptr : find_workspace(ex.state, invite->workspace_id);
  if (ws == nullptr) {
    out.error = "unknown_invite";
  } else {
    out.workspace_id = ws->info.id;
    out.workspace_name = ws->info.name;
    out.workspace_icon = ws->info.icon;
    out.expires_at = invite->expires_at;
    // A token that is spent, expired or revoked is not an error here: the preview still shows the
    // workspace and puts the reason in the status. No membership is asked of the caller.
    out.status = token_status(*invite, ex.clock.now_ms());
    out.admit_mode = invite->admit_mode;
    out.max_uses = invite->max_uses;
    out.uses = invite->uses;
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::RedeemInviteRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::InviteRedeemed out;
  proto::Invite* invite = find_token(ex.state, r.token);
  WorkspaceRecord* ws = invite == nullptr ? nullptr : find_workspace(ex.state, invite->workspace_id);
  if (ws == nullptr) {
    // The checks run from the token to the workspace to the user, and the first failure is the
    // answer. All of them come before the use is counted, so a refused attempt, such as one by an
    // existing member, costs the token nothing.
    out.error = "unknown_invite";
  } else if (std::string status = token_status(*invite, ex.clock.now_ms()); status != "active") {
    out.error = std::move(status);
  } else if (ws->archived) {
    out.error = "archived";
  } else if (ws->roles.contains(device->user_id)) {
    out.error = "already_member";
  } else if (invite->admit_mode == "request" && has_pending_request(ex.state, ws->info.id, device->user_id)) {
    out.error = "already_requested";
  }
  if (!out.error.empty()) {
    ex.reply(std::move(out));
    return;
  }
  // The use is spent on redemption, not on approval. A single-use "request" token is used up once
  // its request is queued, and a later rejection doesn't give the use back.
  ++invite->uses;
  invite->redeemed = true;
  out.workspace_id = ws->info.id;
  if (invite->admit_mode == "request") {
    out.status = "pending";
    out.request_id = queue_request(ex, *ws, device->user_id, "");
  } else {
    out.status = "joined";
    admit_member(*ws, device->user_id, "member", ex.clock.now_ms());
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListInvitesRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  if (managed_listing(ex, r.workspace_id, device->user_id) == nullptr) return;
  proto::InviteList out;
  for (const proto::Invite& invite : ex.state.invites.tokens) {
    // Expired, revoked and used-up tokens are listed too, as they are never removed from the list.
    if (invite.workspace_id == r.workspace_id) out.invites.push_back(invite);
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::RevokeInviteRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::InviteRevoked out;
  proto::Invite* invite = find_token(ex.state, r.token);
  const WorkspaceRecord* ws = invite == nullptr ? nullptr : find_workspace(ex.state, invite->workspace_id);
  if (ws == nullptr) {
    // The creator may revoke their own token without being a manager, although listing tokens
    // takes a manager.
    out.error = "unknown_invite";
  } else if (invite->created_by != device->user_id && !can_manage(*ws, device->user_id)) {
    out.error = "not_authorized";
  } else {
    // The token is marked, not erased, so later redemptions answer "revoked" and not
    // "unknown_invite". Revoking it twice succeeds both times.
    invite->revoked = true;
  }
  ex.reply(std::move(out));
}

// ---- invitations

void handle(Exchange& ex, const proto::InviteUserToWorkspaceRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceInvitationSent out;
  const WorkspaceRecord* ws = find_workspace(ex.state, r.workspace_id);
  // The role is validated before the right to invite, since may_invite lets a manager through for
  // any role. A plain member naming an assignable role other than "member" or "guest" gets
  // "not_authorized".
  const std::string role = r.role.empty() ? "member" : r.role;
  const auto& invitations = ex.state.invites.invitations;
  if (ws == nullptr) {
    out.error = "unknown_workspace";
  } else if (!is_assignable_role(role)) {
    out.error = "unknown_role";
  } else if (!may_invite(*ws, device->user_id, role)) {
    out.error = "not_authorized";
  } else if (!ex.state.users.contains(r.user_id)) {
    out.error = "unknown_user";
  } else if (ws->roles.contains(r.user_id)) {
    out.error = "already_member";
  } else if (std::any_of(invitations.begin(), invitations.end(), [&](const auto& e) {
               return e.second.workspace_id == r.workspace_id && e.second.invitee == r.user_id &&
                      e.second.status == "pending";
             })) {
    // Only a pending invitation stands in the way; after one is declined or revoked the user can
    // be invited again.
    out.error = "already_invited";
  }
  if (!out.error.empty()) {
    ex.reply(std::move(out));
    return;
  }
  const std::uint64_t id = ++ex.state.invites.last_id;
  ex.state.invites.invitations.emplace(id, proto::WorkspaceInvitation{.id = id,
                                                                      .workspace_id = ws->info.id,
                                                                      .workspace_name = ws->info.name,
                                                                      .workspace_icon = ws->info.icon,
                                                                      .invitee = r.user_id,
                                                                      .invited_by = device->user_id,
                                                                      .role = role,
                                                                      .message = r.message,
                                                                      .status = "pending",
                                                                      .invited_at = ex.clock.now_ms()});
  out.invitation_id = id;
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::RespondToInvitationRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::InvitationResponded out;
  auto it = ex.state.invites.invitations.find(r.invitation_id);
  // As with tokens, a null `ws` covers both an unknown id and a missing workspace, so `it` is
  // dereferenced only when it is valid.
  WorkspaceRecord* ws = it == ex.state.invites.invitations.end() ? nullptr
                                                                 : find_workspace(ex.state, it->second.workspace_id);
  if (ws == nullptr) {
    out.error = "unknown_invitation";
  } else if (it->second.invitee != device->user_id) {
    out.error = "not_invitee";
  } else if (it->second.status != "pending") {
    out.error = "already_decided";
  } else if (r.accept && ws->roles.contains(device->user_id)) {
    // Applies to accepting only. The invitation stays pending, so someone who got in another way
    // can still decline it.
    out.error = "already_member";
  }
  if (!out.error.empty()) {
    ex.reply(std::move(out));
    return;
  }
  proto::WorkspaceInvitation& invitation = it->second;
  invitation.status = r.accept ? "accepted" : "declined";
  invitation.decided_at = ex.clock.now_ms();
  // The role comes from the invitation as stored, unlike tokens and join requests, which admit as
  // "member". The decision and the admission carry the same time.
  if (r.accept) admit_member(*ws, device->user_id, invitation.role, invitation.decided_at);
  out.workspace_id = invitation.workspace_id;
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListMyInvitationsRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::MyInvitationList out;
  for (const auto& [id, invitation] : ex.state.invites.invitations) {
    // Decided invitations are included; the status field tells them apart.
    if (invitation.invitee == device->user_id) out.invitations.push_back(invitation);
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListWorkspaceInvitationsRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  if (managed_listing(ex, r.workspace_id, device->user_id) == nullptr) return;
  proto::WorkspaceInvitationList out;
  for (const auto& [id, invitation] : ex.state.invites.invitations) {
    if (invitation.workspace_id == r.workspace_id) out.invitations.push_back(invitation);
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::RevokeWorkspaceInvitationRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceInvitationRevoked out;
  auto it = ex.state.invites.invitations.find(r.invitation_id);
  const WorkspaceRecord* ws = it == ex.state.invites.invitations.end()
                                  ? nullptr
                                  : find_workspace(ex.state, it->second.workspace_id);
  if (ws == nullptr) {
    out.error = "unknown_invitation";
  } else if (it->second.invited_by != device->user_id && !can_manage(*ws, device->user_id)) {
    out.error = "not_authorized";
  } else if (it->second.status != "pending") {
    // An accepted invitation can't be revoked, so revoking never undoes a membership.
    out.error = "already_decided";
  } else {
    // The entry is kept with its new status, so an invitee who answers later is told
    // "already_decided".
    it->second.status = "revoked";
    it->second.decided_at = ex.clock.now_ms();
  }
  ex.reply(std::move(out));
}

// ---- join requests

void handle(Exchange& ex, const proto::RequestJoinRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // A workspace open to the asker admits them at once, answering no request id; one that takes requests
  // queues one.
  proto::JoinRequestQueued out;
  // An empty slug matches nothing; without that test it would find the first workspace that has no
  // slug set.
  auto it = std::find_if(ex.state.workspaces.begin(), ex.state.workspaces.end(),
                         [&](const auto& w) { return !r.slug.empty() && w.second.info.slug == r.slug; });
  WorkspaceRecord* ws = it == ex.state.workspaces.end() ? nullptr : &it->second;
  if (ws == nullptr) {
    out.error = "unknown_workspace";
  } else if (ws->archived) {
    out.error = "archived";
  } else if (ws->roles.contains(device->user_id)) {
    out.error = "already_member";
  } else if (joins_without_asking(*ws, device->user_id)) {
    // Tested ahead of the join policy, so a user who may enter freely is never queued or turned
    // away by it.
    admit_member(*ws, device->user_id, "member", ex.clock.now_ms());
  } else if (ws->info.join_policy != "request") {
    out.error = "not_joinable";
  } else if (has_pending_request(ex.state, ws->info.id, device->user_id)) {
    out.error = "already_requested";
  } else {
    out.request_id = queue_request(ex, *ws, device->user_id, r.message);
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListJoinRequestsRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  if (managed_listing(ex, r.workspace_id, device->user_id) == nullptr) return;
  proto::JoinRequestList out;
  for (const auto& [id, request] : ex.state.invites.join_requests) {
    if (request.workspace_id == r.workspace_id) out.requests.push_back(request);
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::DecideJoinRequestRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // The request id is echoed on failures as well, so the caller can match the answer to its
  // request.
  proto::JoinRequestDecided out{.request_id = r.request_id};
  auto it = ex.state.invites.join_requests.find(r.request_id);
  WorkspaceRecord* ws = it == ex.state.invites.join_requests.end()
                            ? nullptr
                            : find_workspace(ex.state, it->second.workspace_id);
  if (ws == nullptr) {
    out.error = "unknown_request";
  } else if (!can_manage(*ws, device->user_id)) {
    out.error = "not_authorized";
  } else if (it->second.status != "pending") {
    // A decision is final: a second manager deciding the same request changes nothing.
    out.error = "already_decided";
  }
  if (!out.error.empty()) {
    ex.reply(std::move(out));
    return;
  }
  proto::JoinRequest& request = it->second;
  // The outcome is recorded even if the requester is already a member by now, which closes the
  // request and frees has_pending_request for them.
  request.status = r.approve ? "approved" : "rejected";
  request.decided_by = device->user_id;
  request.decided_at = ex.clock.now_ms();
  // A requester who joined meanwhile keeps the role they have.
  if (r.approve && !ws->roles.contains(request.user_id)) {
    // Without the membership test, someone who had meanwhile accepted an invitation as, say, a
    // guest would be admitted a second time as "member". The membership notice is likewise sent
    // only when this approval is what let them in.
    admit_member(*ws, request.user_id, "member", request.decided_at);
    tell_membership(ex.state, ws->info.id, request.user_id, true, "member");
  }
  ex.reply(std::move(out));
}

}  // namespace velnor::test_server
