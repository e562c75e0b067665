// Message backups: one sealed blob per conversation and user, held to the router's size limits.

#include "testing/server/router_state.h"

namespace velnor::test_server {

void handle(Exchange& ex, const proto::MessageBackupPutRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // The delete request takes an empty conversation to mean all backups, so none may be stored
  // under that name.
  if (r.conv.empty()) {
    ex.reply(proto::MessageBackupPutResult{.error = "missing_conversation"});
    return;
  }
  auto& backups = ex.state.users.at(device->user_id).message_backups;
  // Both limits are inclusive: a blob of exactly the maximum size passes.
  if (r.blob.size() > ex.options.backup_max_bytes) {
    ex.reply(proto::MessageBackupPutResult{.error = "too_large"});
    return;
  }
  std::uint64_t total = r.blob.size();
  for (const auto& [conv, b] : backups) {
    // The new blob replaces the conversation's old one, so the old size is left out. With a quota
    // of 100 and stored sizes a=60 and b=30, putting 70 into a gives 70+30=100 and is accepted.
    if (conv != r.conv) total += b.blob.size();
  }
  if (total > ex.options.backup_quota_bytes) {
    ex.reply(proto::MessageBackupPutResult{.error = "quota_exceeded"});
    return;
  }
  // Stored only after every check has passed, so a refused put leaves the earlier backup and its
  // time untouched.
  backups[r.conv] = StoredBackup{r.blob, ex.clock.now_ms()};
  ex.reply(proto::MessageBackupPutResult{});
}

void handle(Exchange& ex, const proto::MessageBackupListRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::MessageBackupList list;
  list.enabled = true;
  list.quota_bytes = ex.options.backup_quota_bytes;
  list.max_bytes = ex.options.backup_max_bytes;
  for (const auto& [conv, b] : ex.state.users.at(device->user_id).message_backups) {
    // Only sizes and times are listed; a blob itself is fetched by conversation with the get
    // request.
    list.entries.push_back(
        proto::MessageBackupEntry{.conv = conv, .bytes = b.blob.size(), .updated_at_ms = b.updated_at_ms});
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::MessageBackupGetRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  const auto& backups = ex.state.users.at(device->user_id).message_backups;
  proto::MessageBackup out;
  out.conv = r.conv;
  // An unknown conversation is not an error: the reply still names it, with the other fields left
  // at their defaults.
  if (auto it = backups.find(r.conv); it != backups.end()) {
    out.ciphertext = it->second.blob;
    out.found = true;
    out.updated_at_ms = it->second.updated_at_ms;
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::MessageBackupDeleteRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  auto& backups = ex.state.users.at(device->user_id).message_backups;
  // No conversation named: every backup of the user goes.
  std::uint32_t removed = 0;
  if (r.conv.empty()) {
    // The count has to be read before clear() empties the map.
    removed = static_cast<std::uint32_t>(backups.size());
    backups.clear();
  } else {
    // Erasing by key removes one entry or none, so deleting an unknown conversation answers 0 and
    // repeating a delete is harmless.
    removed = static_cast<std::uint32_t>(backups.erase(r.conv));
  }
  ex.reply(proto::MessageBackupDeleted{.removed = removed});
}

}  // namespace velnor::test_server
