/*
 * Connects the CoreServices interface to the free functions of the separate API areas. Each
 * override hands its arguments on, waits for the area's operation and returns the outcome in the
 * interface's result type. Most pass the result through unchanged; a few drop a value the
 * interface has no place for, or report success because the area's function gives no result. No
 * state is kept here: everything lives in the CoreState passed in.
 */
#include "core/api/core_services_impl.h"

#include <utility>

#include "core/api/backup.h"
#include "core/api/backup_exchange.h"
#include "core/api/devices.h"
#include "core/api/history_transfer.h"
#include "core/api/inbound.h"
#include "core/api/notifications.h"
#include "core/api/self_group.h"
#include "core/api/trust.h"

namespace velnor {

// The message is passed on by reference, so the caller must keep it alive until the awaited
// operation has finished.
CoreServices::Op<std::optional<CoreEvent::Message>> CoreServicesImpl::process_inbound_message(
    CoreState& state, const proto::MlsMessage& message) {
  auto processed = co_await api::messaging::process_inbound_message(state, message);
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

// The area's function reports no outcome, so success here means only that the reconciliation ran
// to its end, not that each device was handled.
CoreServices::Op<void> CoreServicesImpl::reconcile_self_group(CoreState& state, std::vector<proto::DeviceInfo> devices,
                                                              bool self_groups_known) {
  co_await api::device::reconcile_self_group(state, std::move(devices), self_groups_known);
  co_return CoreResult<void>{};
}

CoreServices::Op<void> CoreServicesImpl::sync_settings(CoreState& state) {
  auto synced = co_await api::notifications::sync_settings(state);
  co_return synced;
}

CoreServices::Op<void> CoreServicesImpl::send_history_bundles(CoreState& state, std::optional<std::string> conversation,
                                                              std::string from_device, std::int64_t since_ms,
                                                              std::uint32_t limit) {
  auto sent = co_await api::messaging::send_history_bundles(state, std::move(conversation), std::move(from_device),
                                                            since_ms, limit);
  co_return sent;
}

CoreServices::Op<MessageBackupKey> CoreServicesImpl::message_backup_key(CoreState& state) {
  auto key = co_await api::backup::message_backup_key(state);
  co_return key;
}

// The key is only borrowed and must outlive the wait. On success the area's own return value is
// dropped, since the interface promises no more than success or an error.
CoreServices::Op<void> CoreServicesImpl::message_backup_put(CoreState& state, const MessageBackupKey& key,
                                                            std::string conversation) {
  auto put = co_await api::backup::message_backup_put(state, key, std::move(conversation));
  if (!put) co_return unexpected(std::move(put).error());
  co_return CoreResult<void>{};
}

// Passes no value for the optional second argument, and reduces the area's result to success or
// its error.
CoreServices::Op<void> CoreServicesImpl::restore_message_backup(CoreState& state) {
  auto restored = co_await api::backup::restore_message_backup(state, std::nullopt);
  if (!restored) co_return unexpected(std::move(restored).error());
  co_return CoreResult<void>{};
}

// Reports success in every case, because the area's function returns nothing a caller could test.
CoreServices::Op<void> CoreServicesImpl::drop_conversation_backup(CoreState& state, std::string conv) {
  co_await api::backup::drop_conversation_backup(state, std::move(conv));
  co_return CoreResult<void>{};
}

std::shared_ptr<CoreServices> new_core_services() { return std::make_shared<CoreServicesImpl>(); }

}  // namespace velnor
