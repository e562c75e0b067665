#pragma once
// CoreServicesImpl: the product's one implementation of CoreServices. Each area of core/api/ fills in the
// operations it owns by overriding them here; what no area fills yet keeps the base class's answer.
// Start-up sets one on every CoreState it builds.
//
// Threading: as CoreServices, on the core actor thread only, one core operation at a time.

#include <memory>

#include "core/events/core_services.h"

namespace velnor {

class CoreServicesImpl : public CoreServices {
 public:
  // Messaging.
  Op<std::optional<CoreEvent::Message>> process_inbound_message(CoreState& state, const proto::MlsMessage& message) override;
  // Trust.
  Op<void> sync_trust(CoreState& state) override;
  Op<void> check_identity_change(CoreState& state, std::string device_id,
                                 proto::DeviceAttestation attestation) override;
  // Devices.
  Op<MyDevices> list_my_devices(CoreState& state) override;
  Op<void> reconcile_self_group(CoreState& state, std::vector<proto::DeviceInfo> devices,
                                bool self_groups_known) override;
  // Notifications.
  Op<void> sync_settings(CoreState& state) override;
  // Backup and history.
  Op<void> send_history_bundles(CoreState& state, std::optional<std::string> conversation, std::string from_device,
                                std::int64_t since_ms, std::uint32_t limit) override;
  Op<MessageBackupKey> message_backup_key(CoreState& state) override;
  Op<void> message_backup_put(CoreState& state, const MessageBackupKey& key, std::string conversation) override;
  Op<void> restore_message_backup(CoreState& state) override;
  /// Also deletes the server's copy while backup is on.
  Op<void> drop_conversation_backup(CoreState& state, std::string conv) override;
};

/// The services start-up sets on a new state.
std::shared_ptr<CoreServices> new_core_services();

}  // namespace velnor
