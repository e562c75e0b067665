// How a user can be reached, and the invitee's answer to an unsecured direct conversation.
//
// A user is known once registered, has a secure device once one of their devices is approved, and
// accepts unsecured direct conversations (the server keeps no setting that refuses them). The invitee of
// an unsecured conversation is its member who did not create it; their answer is its consent, "granted"
// or "declined", which the other members' devices are told of.

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {
constexpr std::string_view kUnsecuredDmKind = "unsecured_dm";
}  // namespace

void handle(Exchange& ex, const proto::UserReachabilityRequest& r) {
  if (ex.require_device() == nullptr) return;
  proto::UserReachability out;
  out.user_id = r.user_id;
  auto user = ex.state.users.find(r.user_id);
  if (user != ex.state.users.end()) {
    out.is_known = true;
    out.accepts_unsecured = true;
    for (const std::string& id : user->second.devices) {
      auto d = ex.state.devices.find(id);
      if (d != ex.state.devices.end() && d->second.approved) out.has_secure_device = true;
    }
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::AcceptUnsecuredDmRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::UnsecuredDmConsent out;
  out.conversation_id = r.conv;
  auto conv = ex.state.conversations.find(r.conv);
  if (conv == ex.state.conversations.end()) {
    out.error = "unknown_conversation";
  } else if (conv->second.meta.kind != kUnsecuredDmKind) {
    out.error = "not_unsecured";
  } else if (!has_member(conv->second.meta, device->user_id) || conv->second.meta.owner_user_id == device->user_id) {
    out.error = "not_invitee";
  }
  if (!out.error.empty()) return ex.reply(std::move(out));
  proto::ConversationMeta& meta = conv->second.meta;
  meta.unsecured_consent = r.accept ? "granted" : "declined";
  meta.unsecured_invitee = device->user_id;
  out.consent = meta.unsecured_consent;
  out.invitee = meta.unsecured_invitee;
  const proto::UnsecuredDmConsentChanged changed{meta.id, meta.unsecured_consent, meta.unsecured_invitee};
  for (const std::string& member : meta.member_users) ex.push_to_user(member, changed, device->id);
  ex.reply(std::move(out));
}

}  // namespace velnor::test_server
