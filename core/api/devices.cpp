/*
 * Publishes this device's key material, fetches that of other devices, and adds devices to MLS
 * groups or proposes this device's own removal. Engine work is done under the engine lock and its
 * result is then sent, so the lock is not held across a wait. The sweeps go through the device
 * list and the stored conversations and end in the same checked add that other callers use. That
 * add proves the device's owner, records it, and only then makes a commit. Requests with a reply
 * pick it by payload type, or also by the device named in it.
 */
#include "core/api/devices.h"

#include <algorithm>
#include <utility>

#include "core/api/backlog.h"
#include "core/api/conversations.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/request.h"
#include "core/api/resume.h"
#include "core/api/trust.h"
#include "core/trust/trust_doc.h"

namespace velnor::api::device {

namespace {

/// What publish sends: the key packages made and the attestation, both made under one engine lock.
struct Publication {
  std::vector<proto::KeyPackage> key_packages;
  // Stays empty while the device has no id; the key packages can be published without it.
  std::optional<proto::DeviceAttestation> attestation;
};

// The first engine failure discards the whole batch, so a partial one is never uploaded. With a
// count of 0 and a device id the result is the attestation alone; with a count of 5 and no id it
// is five key packages and no attestation.
CoreResult<Publication> make_publication(CoreState& state, std::uint64_t count, const std::string& device_id,
                                         const std::string& user_id) {
  return with_engine(state, [&](MlsEngine& engine) -> CoreResult<Publication> {
    Publication out;
    for (std::uint64_t i = 0; i < count; ++i) {
      auto made = engine.new_key_package();
      if (!made) return unexpected(std::move(made).error());
      out.key_packages.push_back(proto::KeyPackage{std::move(made->key_package), std::move(made->reference)});
    }
    if (!device_id.empty()) {
      auto signed_att = engine.sign_attestation(mls_bytes(user_id), mls_bytes(device_id));
      if (!signed_att) return unexpected(std::move(signed_att).error());
      out.attestation = std::move(*signed_att);
    }
    return out;
  });
}

boost::asio::awaitable<CoreResult<void>> upload(CoreState& state, Publication publication) {
  proto::ClientFrame frame;
  frame.request.emplace(
      proto::PublishKeyPackagesRequest{std::move(publication.key_packages), std::move(publication.attestation)});
  auto sent = co_await state.transport->send(std::move(frame));
  co_return sent;
}

/// A device-key-package reply names only the device asked for.
std::optional<proto::KeyPackageList> match_device_key_packages(const proto::Payload& p, std::string_view device) {
  // A reply of another type, or one naming another device, gives nullopt and is not taken as the
  // answer. A list without entries does match, so callers must be ready for an empty result.
  const auto* list = p.get_if<proto::KeyPackageList>();
  if (list == nullptr) return std::nullopt;
  for (const auto& e : list->entries)
    if (e.device_id != device) return std::nullopt;
  return *list;
}

// The user id must match in every case. With no fingerprints listed that is enough; otherwise the
// signing key's fingerprint must be one of them. With fingerprints A and B, a key with fingerprint
// C is refused even though the user id is right.
bool names_owner(const proto::DeviceAttestation& att, const ExpectedOwner& owner) {
  if (att.user_id != owner.user_id) return false;
  if (owner.identity_fps.empty()) return true;
  const std::string fp = fmt_identity_fingerprint(att.identity_key);
  // The test for an empty fingerprint is needed because own_device_owner puts an empty entry in
  // the list when it knows no key. Without the test, a key that gives no fingerprint would match
  // that entry.
  return !fp.empty() && std::find(owner.identity_fps.begin(), owner.identity_fps.end(), fp) != owner.identity_fps.end();
}

/// Whether `identity` is a member of `group`; an engine failure counts as no.
bool is_member(CoreState& state, const std::string& group, const std::string& identity) {
  auto found = with_engine(state, [&](MlsEngine& engine) { return engine.find_member(mls_bytes(group), mls_bytes(identity)); });
  return found && found->has_value();
}

}  // namespace

CoreError attestation_refused() { return CoreError::crypto(std::string(kAttestationRefused)); }

ExpectedOwner peer_owner(std::string user_id) { return ExpectedOwner{std::move(user_id), {}}; }

boost::asio::awaitable<ExpectedOwner> own_device_owner(CoreState& state, std::string device_id) {
  ExpectedOwner owner{core_self_user_id(state), {}};
  // The engine may not exist yet; the fingerprint is then empty and is not added.
  const std::string account = state.engine.with([](std::unique_ptr<MlsEngine>& engine) {
    return engine ? engine->identity_fingerprint() : std::string();
  });
  if (!account.empty()) owner.identity_fps.push_back(account);
  // A store failure is not passed on: the owner is then judged by the account's fingerprint alone.
  auto verified = co_await state.store->list_verified();
  if (verified) {
    // Only rows for this very device count, so a key verified for one device does not vouch for
    // another.
    for (const auto& row : *verified)
      if (row.device_id == device_id && !row.fingerprint.empty()) owner.identity_fps.push_back(row.fingerprint);
  }
  // Without any known key nothing could match: the owner stays unprovable rather than open to any key.
  if (owner.identity_fps.empty()) owner.identity_fps.emplace_back();
  co_return owner;
}

boost::asio::awaitable<CoreResult<void>> publish_key_packages(CoreState& state, std::uint64_t count) {
  const std::string device_id = core_device_id(state).value_or(std::string());
  const std::string user_id = core_self_user_id(state);
  auto made = make_publication(state, count, device_id, user_id);
  if (!made) co_return unexpected(std::move(made).error());
  auto sent = co_await upload(state, std::move(*made));
  co_return sent;
}

boost::asio::awaitable<CoreResult<void>> publish_attestation(CoreState& state) {
  const std::string device_id = core_device_id(state).value_or(std::string());
  const std::string user_id = core_self_user_id(state);
  // Without a device id there would be nothing to upload, and without a user id the attestation
  // would name nobody, so both are needed before anything is signed.
  if (device_id.empty() || user_id.empty()) co_return CoreResult<void>{};
  auto made = make_publication(state, 0, device_id, user_id);
  if (!made) co_return unexpected(std::move(made).error());
  auto sent = co_await upload(state, std::move(*made));
  co_return sent;
}

boost::asio::awaitable<CoreResult<std::vector<proto::KeyPackageEntry>>> key_packages(CoreState& state,
                                                                                     std::string user_id) {
  proto::ClientFrame frame;
  frame.request.emplace(proto::FetchKeyPackagesRequest{std::move(user_id)});
  auto list = co_await request_reply(state, std::move(frame), kKeyPackagesLabel, match_kind<proto::KeyPackageList>);
  if (!list) co_return unexpected(std::move(list).error());
  co_return std::move(list->entries);
}

boost::asio::awaitable<CoreResult<std::vector<proto::KeyPackageEntry>>> fetch_device_key_package(
    CoreState& state, std::string device_id) {
  proto::ClientFrame frame;
  // The id is copied into the request because the matcher below still compares the reply with it.
  frame.request.emplace(proto::FetchDeviceKeyPackageRequest{device_id});
  auto list = co_await request_reply(state, std::move(frame), kDeviceKeyPackageLabel,
                                     [&](const proto::Payload& p) { return match_device_key_packages(p, device_id); });
  if (!list) co_return unexpected(std::move(list).error());
  co_return std::move(list->entries);
}

boost::asio::awaitable<CoreResult<void>> propose_self_removal(CoreState& state, std::string group_id) {
  auto device_id = core_device_id(state);
  // Checked before the engine is asked, so a device without an id creates no proposal.
  if (!device_id) co_return unexpected(CoreError::unauthorized());
  auto proposal = with_engine(state, [&](MlsEngine& engine) { return engine.leave_group(mls_bytes(group_id)); });
  if (!proposal) co_return unexpected(std::move(proposal).error());
  PreparedSend send;
  send.group_id = std::move(group_id);
  send.device_id = *device_id;
  send.content_type = kContentProposal;
  send.message = std::move(*proposal);
  // The id is moved only here, after its copy has been set as the sender; swapping the two would
  // leave the sender empty.
  send.removed_devices = {std::move(*device_id)};
  auto sent = co_await send_group_change(state, std::move(send));
  co_return sent;
}

// The order matters: attestation present, expected owner settled, signature and owner checked,
// owner recorded, commit made. Each failure returns at once, so a refused device reaches neither
// the trust records nor the group.
boost::asio::awaitable<CoreResult<void>> add_device_to_group(CoreState& state, std::string group_id,
                                                             std::string device_id, proto::KeyPackage key_package,
                                                             std::optional<proto::DeviceAttestation> attestation,
                                                             ExpectedOwner owner) {
  auto own_id = core_device_id(state);
  if (!own_id) co_return unexpected(CoreError::unauthorized());
  // Only a device whose attestation proves it belongs to the expected owner joins a secure group. A device
  // of the signed-in user proves it with a key its own devices know, whoever asked for it.
  if (!attestation) co_return unexpected(attestation_refused());
  // An owner given only as the signed-in user's id carries no fingerprints, and names_owner would
  // then accept any key. After this replacement the list has at least one entry, so the key is
  // compared as well.
  if (owner.identity_fps.empty() && owner.user_id == core_self_user_id(state))
    owner = co_await own_device_owner(state, device_id);
  // Ties the attestation to this device id and this key package; whom it names is tested
  // separately by names_owner. A missing engine counts as not verified.
  const bool verified = state.engine.with([&](std::unique_ptr<MlsEngine>& engine) {
    return engine && engine->verify_key_package_attestation(mls_bytes(device_id), key_package.data, *attestation);
  });
  if (!verified || !names_owner(*attestation, owner)) co_return unexpected(attestation_refused());
  // The caller matched the attestation with the owner it expects: it is recorded as it is.
  auto recorded = co_await trust_api::record_expected_owner(state, device_id, *attestation);
  if (!recorded) co_return unexpected(std::move(recorded).error());

  // The lambda holds references to group_id and key_package, which live in this coroutine until
  // the awaited call below returns. Neither may be moved away before that, which is why group_id
  // is passed on without a move.
  MakeCommit add = [&](MlsEngine& engine) -> CoreResult<StagedCommit> {
    auto added = engine.add_member(mls_bytes(group_id), key_package.data);
    if (!added) return unexpected(std::move(added).error());
    return StagedCommit{std::move(added->commit), std::move(added->welcome)};
  };
  std::vector<std::string> adds(1, device_id);
  std::vector<std::string> removes;
  // The Welcome goes with the commit: it is sent once the add holds, also when that is settled later.
  auto accepted = co_await make_and_send_commit(state, group_id, std::move(add), std::move(adds), std::move(removes));
  // Two different failures: an error means the exchange itself did not complete, while a false
  // value means it completed and the commit was not accepted.
  if (!accepted) co_return unexpected(std::move(accepted).error());
  if (!*accepted) co_return unexpected(CoreError::transport(std::string(kAddCommitRejected)));
  co_return CoreResult<void>{};
}

// Works through the order as it was read at the start; a conversation added while the sweep waits
// is not visited. One that fails is skipped and the next is tried.
boost::asio::awaitable<void> add_device_to_my_conversations(CoreState& state, std::string device_id,
                                                            std::string leave_out) {
  const std::optional<std::string> own_id = core_device_id(state);
  auto order = co_await conversations::list_conversation_order(state);
  if (!order) co_return;
  for (const std::string& conv : *order) {
    // Passes over the conversation the caller excludes, ids with the self-group prefix, and
    // conversations that are open or unsecured.
    if (conv == leave_out || conv.starts_with("self:") || is_open_or_unsecured_conv(conv)) continue;
    const bool here = own_id && is_member(state, conv, *own_id);
    // Membership is asked of the engine for each conversation, so repeating the sweep sends
    // nothing where the device has already joined.
    if (!here || is_member(state, conv, device_id)) continue;
    // Fetched inside the loop because an MLS key package is meant for one use, and after the
    // membership checks so that none is requested for a skipped conversation. With three eligible
    // conversations and the device already in one, two are requested.
    auto entries = co_await fetch_device_key_package(state, device_id);
    if (!entries || entries->empty() || !entries->front().key_package) continue;
    proto::KeyPackageEntry entry = std::move(entries->front());
    // Built anew for each conversation, since the add takes the owner over by move.
    ExpectedOwner owner = co_await own_device_owner(state, device_id);
    (void)co_await add_device_to_group(state, conv, device_id, std::move(*entry.key_package),
                                       std::move(entry.attestation), std::move(owner));
  }
}

boost::asio::awaitable<void> add_my_devices_to_conversations(CoreState& state) {
  const std::optional<std::string> own_id = core_device_id(state);
  if (!own_id) co_return;
  auto listed = co_await my_device_ids(state);
  if (!listed) co_return;
  for (const proto::DeviceInfo& d : *listed) {
    // This device needs no add of its own, and a device not yet approved must not be brought into
    // conversations.
    if (d.device_id == *own_id || !d.approved) continue;
    // Awaited one device at a time, so the adds for one device are finished before membership is
    // checked for the next.
    co_await add_device_to_my_conversations(state, d.device_id, std::string());
  }
}

boost::asio::awaitable<CoreResult<MyDevices>> list_my_devices(CoreState& state) {
  proto::ClientFrame frame;
  frame.request.emplace(proto::ListMyDevicesRequest{});
  auto list = co_await request_reply(state, std::move(frame), kListMyDevicesLabel, match_kind<proto::MyDeviceList>);
  if (!list) co_return unexpected(std::move(list).error());
  // The flag travels with the devices because reconcile_self_group takes both; my_device_ids is
  // for callers that need only the devices.
  co_return MyDevices{std::move(list->devices), list->self_groups_known};
}

boost::asio::awaitable<CoreResult<std::vector<proto::DeviceInfo>>> my_device_ids(CoreState& state) {
  auto listed = co_await list_my_devices(state);
  if (!listed) co_return unexpected(std::move(listed).error());
  co_return std::move(listed->devices);
}

// Only builds the table of steps; nothing runs until the reconnect calls one. The lambdas capture
// nothing and work on the state they are given, so the table can outlive this call.
ReconnectDeviceSteps reconnect_device_steps() {
  ReconnectDeviceSteps steps;
  steps.publish_attestation = [](CoreState& state) { return publish_attestation(state); };
  steps.publish_key_packages = [](CoreState& state, std::uint32_t count) { return publish_key_packages(state, count); };
  steps.resume_device = [](CoreState& state) { return resume_device(state); };
  steps.resolve_commits = [](CoreState& state) { return resolve_commits_in_flight(state); };
  // resend_after_backlog is an ordinary call with nothing to await, so this lambda is itself a
  // coroutine to give the step the same awaitable form as the others.
  steps.resend_messages = [](CoreState& state) -> boost::asio::awaitable<void> {
    resend_after_backlog(state);
    co_return;
  };
  steps.decide_after_backlog = [](CoreState& state) { return decide_after_backlog(state); };
  return steps;
}

}  // namespace velnor::api::device
