// Arms of the backup commands: the identity backup and the recovery with the phrase, the end of a first
// device's registration, the message backup (setting, full run, status) and the history transfer between
// the account's own devices.

#include <optional>
#include <string>
#include <utility>

#include "core/api/backup.h"
#include "core/api/history_transfer.h"
#include "core/api/identity_backup.h"
#include "core/api/local_state.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;

namespace {

commands::BackupUsage usage_reply(api::backup::BackupUsage u) { return {u.conversations, u.bytes}; }

commands::BackupStatus status_reply(api::backup::BackupStatus s) {
  return {s.is_enabled, s.is_org_allowed, s.conversations, s.bytes, s.last_uploaded_ms, s.quota_bytes,
          std::move(s.last_error), s.pending};
}

boost::asio::awaitable<void> request_history_arm(RequestHistory& p, CoreState& state) {
  // An empty conversation asks for every conversation.
  std::optional<std::string> conv;
  if (!p.conv.empty()) conv = std::move(p.conv);
  answer_result(p, co_await api::messaging::request_history(state, std::move(conv)));
}

}  // namespace

constinit const AreaArms<CommandArea::backup> kBackupArms = area_arms<CommandArea::backup>({
    row<BackupIdentity, &api::device::backup_identity>(),
    row<Register, &api::device::finish_registration>(),
    row<TransferHistory, &api::messaging::transfer_history>(),
    row<RequestHistory, &request_history_arm>(),
    row<IsMessageBackupEnabled, &core_is_message_backup_enabled>(),
    row<SetMessageBackup, &api::backup::set_message_backup>(),
    row<BackupMessagesNow, &api::backup::backup_messages_now, &usage_reply>(),
    row<commands::MessageBackupStatus, &api::backup::message_backup_status, &status_reply>(),
    row<RecoverApprove, &api::device::recover_approve>(),
});

}  // namespace velnor::dispatch
