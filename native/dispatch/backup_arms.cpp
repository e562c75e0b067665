// Arms of the backup commands: the identity backup and the recovery with the phrase, the end of a first
// device's registration, the message backup (setting, full run, status) and the history transfer between
// the account's own devices.

#include <optional>
#include <utility>

#include "core/api/backup.h"
#include "core/api/history_transfer.h"
#include "core/api/identity_backup.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;

namespace {

commands::BackupUsage usage_reply(api::backup::BackupUsage u) { return {u.conversations, u.bytes}; }

commands::BackupStatus status_reply(api::backup::BackupStatus s) {
  return {s.is_enabled, s.is_org_allowed, s.conversations, s.bytes, s.last_uploaded_ms, s.quota_bytes,
          std::move(s.last_error), s.pending};
}

}  // namespace

boost::asio::awaitable<bool> dispatch_backup(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::BackupIdentity: {
      auto& p = cmd.as<BackupIdentity>();
      auto done = co_await api::device::backup_identity(state, std::move(p.phrase));
      answer_result(p, std::move(done));
      co_return true;
    }
    case CommandKind::Register: {
      auto& p = cmd.as<Register>();
      auto done = co_await api::device::finish_registration(state, std::move(p.phrase));
      answer_result(p, std::move(done));
      co_return true;
    }
    case CommandKind::RecoverApprove: {
      auto& p = cmd.as<RecoverApprove>();
      auto done = co_await api::device::recover_approve(state, std::move(p.phrase));
      answer_result(p, std::move(done));
      co_return true;
    }
    case CommandKind::TransferHistory: {
      auto& p = cmd.as<TransferHistory>();
      auto done = co_await api::messaging::transfer_history(state, std::move(p.device_id), p.max_per_conv, p.since_ms);
      answer_result(p, std::move(done));
      co_return true;
    }
    case CommandKind::RequestHistory: {
      auto& p = cmd.as<RequestHistory>();
      // An empty conversation asks for every conversation.
      std::optional<std::string> conv;
      if (!p.conv.empty()) conv = std::move(p.conv);
      auto done = co_await api::messaging::request_history(state, std::move(conv));
      answer_result(p, std::move(done));
      co_return true;
    }
    case CommandKind::SetMessageBackup: {
      auto& p = cmd.as<SetMessageBackup>();
      auto settings = co_await api::backup::set_message_backup(state, p.on);
      answer_result(p, std::move(settings));
      co_return true;
    }
    case CommandKind::BackupMessagesNow: {
      auto& p = cmd.as<BackupMessagesNow>();
      auto usage = co_await api::backup::backup_messages_now(state);
      answer_result(p, std::move(usage), usage_reply);
      co_return true;
    }
    case CommandKind::MessageBackupStatus: {
      auto& p = cmd.as<commands::MessageBackupStatus>();
      auto status = co_await api::backup::message_backup_status(state);
      answer_result(p, std::move(status), status_reply);
      co_return true;
    }
    default:
      co_return false;
  }
}

}  // namespace velnor::dispatch
