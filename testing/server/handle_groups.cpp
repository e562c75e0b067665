// MLS messages: commits sequenced by epoch per group, Welcomes routed to their recipients, proposals and
// application messages fanned out to the group's other member devices. Payloads are never read.

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

// The message as the router forwards it: the sender is the connection's device and its user, whatever the
// client wrote, and the time is the router's.
proto::MlsMessage stamped(const proto::MlsMessage& in, const DeviceRecord& sender, std::int64_t now_ms) {
  proto::MlsMessage out = in;
  out.sender_device = sender.id;
  out.sender_user = sender.user_id;
  out.sent_at = now_ms;
  return out;
}

void fan_out(Exchange& ex, const std::set<std::string>& members, const proto::MlsMessage& message,
             const std::string& sender) {
  for (const std::string& d : members) {
    if (d != sender) ex.push(d, message);
  }
}

void commit(Exchange& ex, const DeviceRecord& sender, const proto::MlsMessage& m) {
  auto [it, created] = ex.state.groups.try_emplace(m.group_id);
  GroupRecord& group = it->second;
  if (created) {
    // The first commit of a group the router has not seen: its sender made the group at that epoch.
    group.epoch = m.epoch;
    group.members.insert(sender.id);
  }
  if (!group.members.contains(sender.id)) {
    ex.reply(proto::CommitRejected{.group_id = m.group_id, .current_epoch = group.epoch, .reason = "not_authorized"});
    return;
  }
  if (m.epoch != group.epoch) {
    ex.reply(proto::CommitRejected{.group_id = m.group_id,
                                   .current_epoch = group.epoch,
                                   .reason = m.epoch < group.epoch ? "stale_epoch" : "future_epoch"});
    return;
  }
  const std::set<std::string> before = group.members;
  ++group.epoch;
  for (const std::string& d : m.removed_devices) group.members.erase(d);
  auto conv = ex.state.conversations.find(m.group_id);
  for (const std::string& d : m.added_devices) {
    auto device = ex.state.devices.find(d);
    if (device == ex.state.devices.end()) continue;
    group.members.insert(d);
    group.joined_at[d] = group.epoch;
    // A user whose device joins a conversation's group is one of its members from then on.
    if (conv != ex.state.conversations.end()) add_member(conv->second.meta, device->second.user_id);
  }
  // The members of the old epoch apply the commit, removed ones included; added devices join by Welcome.
  fan_out(ex, before, stamped(m, sender, ex.clock.now_ms()), sender.id);
  if (fault_strikes(ex.state, sender.id, &LinkFaults::drop_verdict)) {
    ++ex.state.faults.counts.verdicts_dropped;
    break_connection(ex.state, ex.connection, {});
    return;
  }
  ex.reply(proto::CommitAccepted{.group_id = m.group_id, .new_epoch = group.epoch});
}

}  // namespace

void handle(Exchange& ex, const proto::MlsMessage& m) {
  DeviceRecord* sender = ex.require_device();
  if (sender == nullptr) return;
  if (m.group_id.empty()) {
    ex.reject("missing group id");
    return;
  }
  if (m.content_type == kCommit) {
    commit(ex, *sender, m);
    return;
  }
  if (m.content_type != kWelcome && m.content_type != kProposal && m.content_type != kApplication) {
    ex.reject("unknown content type");
    return;
  }
  auto [it, created] = ex.state.groups.try_emplace(m.group_id);
  GroupRecord& group = it->second;
  // A group that has had no commit yet holds its creator alone.
  if (created) group.members.insert(sender->id);
  if (!group.members.contains(sender->id)) {
    ex.reject("not a member");
    return;
  }
  const std::int64_t now = ex.clock.now_ms();
  const proto::MlsMessage out = stamped(m, *sender, now);
  if (m.content_type == kWelcome) {
    // Only to the named devices, and only to those the accepted commit added.
    for (const std::string& d : m.recipient_devices) {
      if (group.members.contains(d) && d != sender->id) ex.push(d, out);
    }
    ex.push(sender->id, proto::MessageSent{.conv = m.group_id, .client_tag = m.client_tag, .at_ms = now});
    return;
  }
  fan_out(ex, group.members, out, sender->id);
  if (m.content_type == kApplication) {
    ex.push(sender->id, proto::MessageSent{.conv = m.group_id, .client_tag = m.client_tag, .at_ms = now});
  }
}

}  // namespace velnor::test_server
