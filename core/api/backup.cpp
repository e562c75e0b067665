/*
 * Runs the message backup against the server and keeps the local `BackupState` in step. Upload and
 * restore each obtain the backup key first, then work through conversations one by one and stop at
 * the first failure, leaving finished ones in place. `BackupState` is changed only after the
 * exchange it records has returned, so its lock is not held during a wait.
 */
#include "core/api/backup.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/api/backup_exchange.h"
#include "core/api/conversations.h"
#include "core/api/inbound.h"
#include "core/api/local_state.h"
#include "core/api/settings_ops.h"

namespace velnor::api::backup {

boost::asio::awaitable<CoreResult<std::string>> set_message_backup(CoreState& state, bool on) {
  // The setting is changed and kept before any exchange with the server. The full run does not
  // consult it, but the status and drop_conversation_backup do.
  core_set_message_backup(state.user_settings, settings_stamp(state), on);
  std::string settings = co_await keep_user_settings(state);
  if (on) {
    auto run = co_await backup_messages_now(state);
    if (!run) co_return unexpected(std::move(run).error());
    co_return settings;
  }
  auto deleted = co_await message_backup_delete(state, std::nullopt);
  if (!deleted) co_return unexpected(std::move(deleted).error());
  // Reached only after the server deletion succeeded; a failed one leaves the pending set and last
  // error as they were.
  state.backup_state.with([](BackupState& b) {
    b.pending_backup.clear();
    b.last_error.clear();
  });
  co_return settings;
}

boost::asio::awaitable<CoreResult<BackupUsage>> backup_messages_now(CoreState& state) {
  auto key = co_await message_backup_key(state);
  if (!key) co_return unexpected(std::move(key).error());
  const WipedOnExit wipe{*key};
  auto order = co_await conversations::list_conversation_order(state);
  const std::vector<std::string> ids = order ? std::move(*order) : std::vector<std::string>{};

  BackupUsage usage;
  for (const std::string& id : ids) {
    if (!is_backup_eligible(state, id)) continue;
    auto put = co_await message_backup_put(state, *key, id);
    if (put) {
      // A put can succeed without uploading, and then adds nothing. If three conversations give an
      // upload of 400 bytes, no upload, and an upload of 600, the usage is 2 conversations and
      // 1000 bytes.
      if (put->uploaded) {
        ++usage.conversations;
        usage.bytes += put->bytes;
      }
      continue;
    }
    // The conversation is still to be backed up: the background step takes it up again.
    const std::uint64_t now = core_now_ms(state);
    // The text is taken while `put` still holds its error, which the return below moves out.
    std::string text = core_error_text(put.error());
    state.backup_state.with([&](BackupState& b) {
      b.pending_backup.insert(id);
      b.last_error = std::move(text);
      b.last_change_ms = now;
    });
    co_return unexpected(std::move(put).error());
  }
  const std::uint64_t now = core_now_ms(state);
  state.backup_state.with([&](BackupState& b) {
    b.last_error.clear();
    b.last_run_ms = now;
  });
  co_return usage;
}

boost::asio::awaitable<CoreResult<BackupStatus>> message_backup_status(CoreState& state) {
  auto list = co_await message_backup_list(state);
  if (!list) co_return unexpected(std::move(list).error());
  BackupStatus status;
  state.backup_state.with([&](const BackupState& b) {
    status.last_error = b.last_error;
    status.pending = static_cast<std::uint32_t>(b.pending_backup.size());
  });
  status.is_enabled = core_is_message_backup_enabled(state);
  status.is_org_allowed = list->enabled;
  status.conversations = static_cast<std::uint32_t>(list->entries.size());
  for (std::size_t i = 0; i < list->entries.size(); ++i) {
    const proto::MessageBackupEntry& e = list->entries[i];
    status.bytes += e.bytes;
    // The first entry seeds the value instead of being compared with the initial 0, so a list of
    // negative stamps would not be reported as 0. Stamps 500, 900 and 700 give 900.
    status.last_uploaded_ms = i == 0 ? e.updated_at_ms : std::max(status.last_uploaded_ms, e.updated_at_ms);
  }
  status.quota_bytes = list->quota_bytes;
  co_return status;
}

boost::asio::awaitable<void> drop_conversation_backup(CoreState& state, std::string conv) {
  // With the setting off or an ineligible id no request is made, yet the local sets below are
  // still cleared of the id.
  if (core_is_message_backup_enabled(state) && is_backup_eligible(state, conv)) {
    (void)co_await message_backup_delete(state, conv);
  }
  state.backup_state.with([&](BackupState& b) {
    b.pending_backup.erase(conv);
    b.put_conversations.erase(conv);
  });
}

boost::asio::awaitable<CoreResult<RestoreOutcome>> restore_message_backup(CoreState& state,
                                                                          std::optional<std::string> conv) {
  auto key = co_await message_backup_key(state);
  if (!key) co_return unexpected(std::move(key).error());
  const WipedOnExit wipe{*key};
  std::vector<std::string> ids;
  if (conv) {
    // A named conversation is fetched directly, without asking for the list. If the server has no
    // blob for it, the loop skips it and the outcome stays at zero.
    ids.push_back(std::move(*conv));
  } else {
    auto list = co_await message_backup_list(state);
    if (!list) co_return unexpected(std::move(list).error());
    for (proto::MessageBackupEntry& e : list->entries) ids.push_back(std::move(e.conv));
  }

  RestoreOutcome outcome;
  for (const std::string& id : ids) {
    auto blob = co_await message_backup_get(state, id);
    if (!blob) co_return unexpected(std::move(blob).error());
    if (!*blob) continue;
    // Counted before the bundle is opened, which is harmless to the total: a bundle that fails to
    // open returns an error and drops the outcome. With three ids, the second without a blob, the
    // count ends at 2.
    ++outcome.conversations;
    auto bundle = open_backup_bundle(*key, id, **blob);
    if (!bundle) co_return unexpected(std::move(bundle).error());
    outcome.messages += co_await messaging::import_history(state, std::move(*bundle), true);
    // Recorded after the import, so an id whose bundle did not open is not entered as merged.
    state.backup_state.with([&](BackupState& b) { b.put_conversations.insert(id); });
  }
  co_return outcome;
}

}  // namespace velnor::api::backup
