/*
 * Supplies the CoreServices operations that apply when a CoreState brings no services of its own.
 * Most of them only answer an error saying the operation is not available, so callers get an
 * ordinary failed result. Loading device owners, dropping a conversation's backup records and
 * listing pending approvals do real work, using nothing but the state passed in. core_services
 * picks which object serves a state.
 */
#include "core/events/core_services.h"

#include <utility>

#include "core/state/core_state.h"

namespace velnor {

namespace {
// The kind is Other, whose display text has no prefix: "settings sync" reads as "settings sync is
// not available".
CoreError not_available(std::string_view operation) {
  return CoreError::other(std::string(operation) + " is not available");
}
}  // namespace

CoreServices::Op<std::optional<CoreEvent::Message>> CoreServices::process_inbound_message(CoreState&,
                                                                                           const proto::MlsMessage&) {
  co_return unexpected(not_available("inbound message processing"));
}

CoreServices::Op<void> CoreServices::send_history_bundles(CoreState&, std::optional<std::string>, std::string,
                                                          std::int64_t, std::uint32_t) {
  co_return unexpected(not_available("history bundles"));
}

CoreServices::Op<void> CoreServices::sync_settings(CoreState&) {
  co_return unexpected(not_available("settings sync"));
}

CoreServices::Op<void> CoreServices::sync_trust(CoreState&) { co_return unexpected(not_available("trust sync")); }

CoreServices::Op<DeviceOwners> CoreServices::load_device_owners(CoreState& state) {
  auto rows = co_await state.store->list_device_owners();
  if (!rows) co_return unexpected(std::move(rows.error()));
  DeviceOwners owners;
  for (auto& row : *rows) {
    // The id is copied, not moved, because the row stored under it keeps its own device_id. Should
    // two rows share an id, the later one replaces the earlier.
    std::string id = row.device_id;
    owners.insert_or_assign(std::move(id), std::move(row));
  }
  co_return owners;
}

CoreServices::Op<void> CoreServices::check_identity_change(CoreState&, std::string, proto::DeviceAttestation) {
  co_return unexpected(not_available("identity change check"));
}

CoreServices::Op<MessageBackupKey> CoreServices::message_backup_key(CoreState&) {
  co_return unexpected(not_available("message backup"));
}

CoreServices::Op<void> CoreServices::message_backup_put(CoreState&, const MessageBackupKey&, std::string) {
  co_return unexpected(not_available("message backup"));
}

CoreServices::Op<void> CoreServices::restore_message_backup(CoreState&) {
  co_return unexpected(not_available("message backup restore"));
}

// Succeeds whether or not the conversation had backup records, as the results of the erasures are
// not looked at.
CoreServices::Op<void> CoreServices::drop_conversation_backup(CoreState& state, std::string conv) {
  state.backup_state.with([&](BackupState& backup) {
    backup.pending_backup.erase(conv);
    backup.put_conversations.erase(conv);
  });
  co_return CoreResult<void>{};
}

CoreServices::Op<std::vector<ApprovalRequestRecord>> CoreServices::pending_approvals(CoreState& state) {
  // The lambda returns by value, so the caller gets a copy that later changes to the state's list
  // do not touch.
  co_return state.pending_approvals.with([](const auto& list) { return list; });
}

CoreServices::Op<MyDevices> CoreServices::list_my_devices(CoreState&) {
  co_return unexpected(not_available("device list"));
}

CoreServices::Op<void> CoreServices::reconcile_self_group(CoreState&, std::vector<proto::DeviceInfo>, bool) {
  co_return unexpected(not_available("self group reconcile"));
}

CoreServices& core_services(CoreState& state) {
  // One fallback object is shared by the states without services and lives until the program ends,
  // so no data belonging to a single state may be kept in it.
  static CoreServices fallback;
  return state.services ? *state.services : fallback;
}

}  // namespace velnor
