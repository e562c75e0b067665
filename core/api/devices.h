#pragma once
// The device operations of the core: this device's key packages and attestation on the server, the key
// packages of other devices, the commit exchange with the server, adding a device to a group, the sweeps
// that add the user's own devices to every secure conversation, and the account's device list.
//
// Nothing here is a command of its own except the device list: these are steps of registration, resume,
// the reconnect, approval and the conversation operations. All run on the core actor thread.
//
// A device is added to a group only with an attestation that verifies against its key package and names
// the owner the caller expects (`ExpectedOwner`); any other is refused with kAttestationRefused and no
// commit is made.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/api/commit_exchange.h"
#include "core/api/handshake.h"
#include "core/core_error.h"
#include "core/events/core_services.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::device {

inline constexpr std::string_view kKeyPackagesLabel = "key packages";
inline constexpr std::string_view kDeviceKeyPackageLabel = "device key package";
inline constexpr std::string_view kCommitResultLabel = "commit result";
inline constexpr std::string_view kListMyDevicesLabel = "list my devices";

inline constexpr std::string_view kAttestationRefused = "device attestation failed verification (DN38)";
inline constexpr std::string_view kAddCommitRejected = "add commit rejected (concurrent commit)";
inline constexpr std::string_view kNotAuthorizedReason = "not_authorized";
inline constexpr std::string_view kNotAuthorizedText =
    "you don't have permission to remove another member's device from this conversation";

/// MLS message content types of client request 6.
inline constexpr std::uint32_t kContentWelcome = 1;
inline constexpr std::uint32_t kContentCommit = 2;
inline constexpr std::uint32_t kContentProposal = 3;
inline constexpr std::uint32_t kContentApplication = 4;

/// The refusal of a device whose attestation does not prove its owner (kAttestationRefused).
CoreError attestation_refused();

/// Whom an attestation must name for its device to be added: the user, and, when `identity_fps` is not
/// empty, one of these fingerprints for the identity key that signed it.
struct ExpectedOwner {
  std::string user_id;
  std::vector<std::string> identity_fps;
  friend bool operator==(const ExpectedOwner&, const ExpectedOwner&) = default;
};

/// A peer's device: the attestation must name that user; its identity key is compared with what is
/// known of the user by the identity change check.
ExpectedOwner peer_owner(std::string user_id);
/// One of the user's own devices: the self user id, and the account's identity fingerprint or the one
/// verified for that device at its approval.
boost::asio::awaitable<ExpectedOwner> own_device_owner(CoreState& state, std::string device_id);

/// Makes `count` key packages and, once this device has an id, its attestation, and uploads them
/// (request 3). An engine failure sends nothing. No reply is awaited.
boost::asio::awaitable<CoreResult<void>> publish_key_packages(CoreState& state, std::uint64_t count);
/// Uploads only the attestation; sends nothing (success) before the device id and self user id are known.
boost::asio::awaitable<CoreResult<void>> publish_attestation(CoreState& state);
/// The key packages of every device of `user_id` (request 4): the first KeyPackageList.
boost::asio::awaitable<CoreResult<std::vector<proto::KeyPackageEntry>>> key_packages(CoreState& state,
                                                                                     std::string user_id);
/// A key package of one device (request 9): the first KeyPackageList whose entries all name it.
boost::asio::awaitable<CoreResult<std::vector<proto::KeyPackageEntry>>> fetch_device_key_package(
    CoreState& state, std::string device_id);

/// Proposes the removal of this device from group `group_id` (a Remove of its own leaf, client request 6
/// with content type 3, this device as the one removed device); only the send is awaited.
boost::asio::awaitable<CoreResult<void>> propose_self_removal(CoreState& state, std::string group_id);

/// Adds `device_id` to group `group_id` from its key package and attestation, which must verify and name
/// `owner`; records the device's owner, commits the add and, once accepted, sends the device its Welcome.
boost::asio::awaitable<CoreResult<void>> add_device_to_group(CoreState& state, std::string group_id,
                                                             std::string device_id, proto::KeyPackage key_package,
                                                             std::optional<proto::DeviceAttestation> attestation,
                                                             ExpectedOwner owner);

/// Adds one of the user's devices to every secure conversation this device is in and it is not, except
/// `leave_out` and the self group. Failures are dropped.
boost::asio::awaitable<void> add_device_to_my_conversations(CoreState& state, std::string device_id,
                                                            std::string leave_out);
/// add_device_to_my_conversations for every other approved device of the account. Failures are dropped.
boost::asio::awaitable<void> add_my_devices_to_conversations(CoreState& state);

/// The account's devices as the server lists them (request 37).
boost::asio::awaitable<CoreResult<MyDevices>> list_my_devices(CoreState& state);
/// The devices of list_my_devices without the flag.
boost::asio::awaitable<CoreResult<std::vector<proto::DeviceInfo>>> my_device_ids(CoreState& state);

/// The device steps of the reconnect: the attestation, the key packages and, after a resume that could
/// not reach the server, the self-group repair.
ReconnectDeviceSteps reconnect_device_steps();

}  // namespace velnor::api::device
