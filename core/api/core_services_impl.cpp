#include "core/api/core_services_impl.h"

#include <utility>

#include "core/api/devices.h"
#include "core/api/inbound.h"
#include "core/api/notifications.h"
#include "core/api/self_group.h"
#include "core/api/trust.h"

namespace velnor {

CoreServices::Op<std::optional<CoreEvent::Message>> CoreServicesImpl::process_inbound_message(
    CoreState& state, proto::MlsMessage message) {
  auto processed = co_await api::messaging::process_inbound_message(state, std::move(message));
  co_return processed;
}

CoreServices::Op<void> CoreServicesImpl::sync_trust(CoreState& state) {
  auto sent = co_await api::trust_api::sync_trust(state);
  co_return sent;
}

CoreServices::Op<void> CoreServicesImpl::check_identity_change(CoreState& state, std::string device_id,
                                                               proto::DeviceAttestation attestation) {
  auto checked = co_await api::trust_api::check_identity_change(state, std::move(device_id), std::move(attestation));
  co_return checked;
}

CoreServices::Op<MyDevices> CoreServicesImpl::list_my_devices(CoreState& state) {
  auto listed = co_await api::device::list_my_devices(state);
  co_return listed;
}

CoreServices::Op<void> CoreServicesImpl::reconcile_self_group(CoreState& state, std::vector<proto::DeviceInfo> devices,
                                                              bool self_groups_known) {
  co_await api::device::reconcile_self_group(state, std::move(devices), self_groups_known);
  co_return CoreResult<void>{};
}

CoreServices::Op<void> CoreServicesImpl::sync_settings(CoreState& state) {
  auto synced = co_await api::notifications::sync_settings(state);
  co_return synced;
}

std::shared_ptr<CoreServices> new_core_services() { return std::make_shared<CoreServicesImpl>(); }

}  // namespace velnor
