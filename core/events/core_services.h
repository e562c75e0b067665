#pragma once
// CoreServices: the operations of the messaging, notification, device, trust and backup areas that the
// application of server pushes and the event poll call. The product's implementation is one class
// (core/api/core_services_impl.h) that start-up sets on the state; tests derive their own doubles. A
// CoreState without services uses the base class, whose operations answer "not available" — except the
// three that only touch what the core already holds (the pending approval list, the store's device-owner
// records and the backup bookkeeping of a conversation), which do their work.
//
// Threading: called on the core actor thread only, one core operation at a time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/events/core_event.h"
#include "core/store.h"
#include "proto/messages.h"

namespace velnor {

struct CoreState;
struct ApprovalRequestRecord;

/// The device-owner records of the store, by device id.
using DeviceOwners = std::map<std::string, DeviceOwnerRow>;

/// The account's devices as the server lists them.
struct MyDevices {
  std::vector<proto::DeviceInfo> devices;
  bool self_groups_known = false;
};

/// The message-backup key. Secret: never logged, shown or kept beyond one backup run.
using MessageBackupKey = std::vector<std::uint8_t>;

class CoreServices {
 public:
  virtual ~CoreServices() = default;

  template <class T>
  using Op = boost::asio::awaitable<CoreResult<T>>;

  // Messaging.
  /// Processes one group message: a message event, nothing, or an error.
  virtual Op<std::optional<CoreEvent::Message>> process_inbound_message(CoreState& state,
                                                                        const proto::MlsMessage& message);
  /// Answers one history request of an own device.
  virtual Op<void> send_history_bundles(CoreState& state, std::optional<std::string> conversation,
                                        std::string from_device, std::int64_t since_ms, std::uint32_t limit);
  // Notifications.
  virtual Op<void> sync_settings(CoreState& state);
  // Trust.
  virtual Op<void> sync_trust(CoreState& state);
  /// Every device-owner record of the store.
  virtual Op<DeviceOwners> load_device_owners(CoreState& state);
  /// Records the attested owner of `device_id` and any identity change.
  virtual Op<void> check_identity_change(CoreState& state, std::string device_id,
                                         proto::DeviceAttestation attestation);
  // Backup.
  virtual Op<MessageBackupKey> message_backup_key(CoreState& state);
  virtual Op<void> message_backup_put(CoreState& state, const MessageBackupKey& key, std::string conversation);
  virtual Op<void> restore_message_backup(CoreState& state);
  /// Forgets the backup bookkeeping of a conversation that is gone: its id leaves the pending and the
  /// uploaded sets.
  virtual Op<void> drop_conversation_backup(CoreState& state, std::string conv);
  // Devices.
  /// A copy of the pending approval requests, oldest first.
  virtual Op<std::vector<ApprovalRequestRecord>> pending_approvals(CoreState& state);
  virtual Op<MyDevices> list_my_devices(CoreState& state);
  virtual Op<void> reconcile_self_group(CoreState& state, std::vector<proto::DeviceInfo> devices,
                                        bool self_groups_known);
};

/// The services `state` was given, or the base class when none.
CoreServices& core_services(CoreState& state);

}  // namespace velnor
