// Greeting, registration, key packages and attestations, stream acknowledgements, the device list, the
// approval of a user's later devices, the identity backup and a device's approval of itself with it.

#include <algorithm>

#include "core/content/signing_inputs.h"
#include "crypto/ed25519.h"
#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

// Takes the oldest key package of `device` into a list entry, with the device's attestation; a device
// with none left gives an entry without a key package.
proto::KeyPackageEntry take_entry(DeviceRecord& device) {
  proto::KeyPackageEntry entry;
  entry.device_id = device.id;
  if (!device.key_packages.empty()) {
    entry.key_package = std::move(device.key_packages.front());
    device.key_packages.pop_front();
  }
  entry.attestation = device.attestation;
  return entry;
}

}  // namespace

void handle(Exchange& ex, const proto::HelloRequest& r) {
  const std::uint32_t version = ex.options.protocol_version;
  proto::ServerHello hello;
  hello.protocol_version = version;
  hello.min_supported = version;
  hello.posture = ex.options.posture;
  // The client names the newest version it speaks and the oldest it still accepts.
  hello.accepted = r.min_supported <= version && r.protocol_version >= version;
  if (!hello.accepted) hello.reason = "unsupported protocol version";
  const bool accepted = hello.accepted;
  ex.reply(std::move(hello));
  if (!accepted || r.device_id.empty() || !ex.state.devices.contains(r.device_id)) return;
  std::optional<std::uint64_t> cursor;
  for (const proto::StreamCursor& c : r.resume) {
    if (c.stream_id == r.device_id) cursor = c.seq;
  }
  DeviceRecord& device = ex.state.devices.at(r.device_id);
  if (!r.platform.empty()) device.platform = r.platform;
  resume_stream(ex.state, ex.connection, r.device_id, cursor, ex.clock.now_ms());
}

void handle(Exchange& ex, const proto::RegisterDeviceRequest& r) {
  if (r.auth.empty()) {
    ex.reply(proto::DeviceRegistered{.error = "unauthorized"});
    return;
  }
  // The auth text names the user: this server checks no credential.
  const std::string& user_id = r.auth;
  UserRecord& user = ex.state.users[user_id];
  DeviceRecord device;
  device.id = "dev-" + std::to_string(++ex.state.last_device);
  device.user_id = user_id;
  device.name = r.device_name;
  device.approved = user.devices.empty();
  device.last_seen_ms = ex.clock.now_ms();
  device.registered_ms = device.last_seen_ms;
  const std::string id = device.id;
  const bool first = user.devices.empty();
  user.devices.push_back(id);
  ex.state.devices.emplace(id, std::move(device));
  ex.reply(proto::DeviceRegistered{.device_id = id, .user_id = user_id, .first_device = first});
  resume_stream(ex.state, ex.connection, id, std::nullopt, ex.clock.now_ms());
}

void handle(Exchange& ex, const proto::PublishKeyPackagesRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  for (const proto::KeyPackage& kp : r.key_packages) {
    if (!kp.data.empty()) device->key_packages.push_back(kp);
  }
  if (r.attestation) device->attestation = r.attestation;
}

void handle(Exchange& ex, const proto::FetchKeyPackagesRequest& r) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  proto::KeyPackageList list;
  auto user = ex.state.users.find(r.user_id);
  if (user != ex.state.users.end()) {
    for (const std::string& id : user->second.devices) {
      if (id != asker->id) list.entries.push_back(take_entry(ex.state.devices.at(id)));
    }
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::FetchDeviceKeyPackageRequest& r) {
  if (ex.require_device() == nullptr) return;
  proto::KeyPackageList list;
  auto device = ex.state.devices.find(r.device_id);
  if (device != ex.state.devices.end()) list.entries.push_back(take_entry(device->second));
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::StreamCursor& r) {
  DeviceRecord* device = ex.device();
  if (device == nullptr || r.stream_id != device->id) return;
  device->acknowledged = std::max(device->acknowledged, r.seq);
  acknowledge_stream(ex.state, *device, r.seq, ex.clock.now_ms());
}

void handle(Exchange& ex, const proto::ListMyDevicesRequest&) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  proto::MyDeviceList list;
  for (const std::string& id : ex.state.users.at(asker->user_id).devices) {
    const DeviceRecord& d = ex.state.devices.at(id);
    list.devices.push_back(proto::DeviceInfo{.device_id = d.id,
                                             .name = d.name,
                                             .current = d.id == asker->id,
                                             .last_seen_ms = d.last_seen_ms,
                                             .online = d.connection.has_value(),
                                             .approved = d.approved,
                                             .platform = d.platform});
  }
  ex.reply(std::move(list));
}

// A later device asks the user's approved devices to let it in; they see the request as a push.
void handle(Exchange& ex, const proto::RequestApprovalRequest& r) {
  DeviceRecord* asker = ex.device();
  if (asker == nullptr) return;
  UserRecord& user = ex.state.users.at(asker->user_id);
  const std::string request_id = ex.new_id("approval-");
  user.approvals[request_id] = PendingApprovalRecord{asker->id, r.device_name};
  const proto::ApprovalRequest push{.request_id = request_id,
                                    .device_name = r.device_name,
                                    .fingerprint = r.fingerprint,
                                    .requested_at = ex.clock.now_ms(),
                                    .device_id = asker->id};
  for (const std::string& d : user.devices) {
    if (d != asker->id && ex.state.devices.at(d).approved) ex.push(d, push);
  }
}

// Only an approved device of the same user approves a device; the device approved is told.
void handle(Exchange& ex, const proto::ApproveDeviceRequest& r) {
  DeviceRecord* asker = ex.device();
  if (asker == nullptr || !asker->approved) return;
  auto target = ex.state.devices.find(r.device_id);
  if (target == ex.state.devices.end() || target->second.user_id != asker->user_id) return;
  target->second.approved = true;
  ex.push(target->second.id, proto::DeviceApproved{target->second.id});
}

// The answer to an approval request reaches every device of the user.
void handle(Exchange& ex, const proto::ResolveApprovalRequest& r) {
  DeviceRecord* asker = ex.device();
  if (asker == nullptr || !asker->approved) return;
  UserRecord& user = ex.state.users.at(asker->user_id);
  auto pending = user.approvals.find(r.request_id);
  if (pending == user.approvals.end()) return;
  const proto::ApprovalResolved push{.device_id = pending->second.device_id,
                                     .request_id = r.request_id,
                                     .approved = r.approved,
                                     .device_name = pending->second.device_name};
  user.approvals.erase(pending);
  ex.push_to_user(asker->user_id, push);
}

void handle(Exchange& ex, const proto::BackupIdentityRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  ex.state.users.at(device->user_id).identity_backup = r.sealed_identity;
}

void handle(Exchange& ex, const proto::FetchIdentityBackupRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  const auto& stored = ex.state.users.at(device->user_id).identity_backup;
  ex.reply(proto::IdentityBackup{.ciphertext = stored.value_or(""), .found = stored.has_value()});
}

// A device approves itself with the account identity: its signature over the user id and its own device
// id must verify under the identity key the user's other approved devices are attested with.
void handle(Exchange& ex, const proto::SelfApproveRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  std::optional<proto::Bytes> identity;
  for (const std::string& id : ex.state.users.at(device->user_id).devices) {
    const DeviceRecord& d = ex.state.devices.at(id);
    if (d.id != device->id && d.approved && d.attestation) {
      identity = d.attestation->identity_key;
      break;
    }
  }
  if (!identity) {
    ex.reply(proto::SelfApproveResult{.error = "no_account_identity"});
    return;
  }
  const std::vector<std::uint8_t> signed_input = build_self_approve_payload(device->user_id, device->id);
  if (!crypto::ed25519_verify(*identity, signed_input, r.signature)) {
    ex.reply(proto::SelfApproveResult{.error = "bad_signature"});
    return;
  }
  device->approved = true;
  ex.reply(proto::SelfApproveResult{});
}

}  // namespace velnor::test_server
