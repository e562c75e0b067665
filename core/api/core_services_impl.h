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
  Op<std::optional<CoreEvent::Message>> process_inbound_message(CoreState& state, proto::MlsMessage message) override;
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
};

/// The services start-up sets on a new state.
std::shared_ptr<CoreServices> new_core_services();

}  // namespace velnor
