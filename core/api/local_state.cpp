/*
 * Most functions here copy one piece of CoreState out under that field's own lock, or load one
 * atomic, so two calls may see different moments. The scheduled variables are changed in memory
 * first and then written to the store as a whole. The conversation predicates go by the id's
 * prefix and the self group's id, and mark_for_backup builds on them. rekey_progress joins a
 * cached progress record with the owner rows of the store.
 */
#include "core/api/local_state.h"

#include <algorithm>
#include <unordered_map>

#include "base/text.h"

namespace velnor {

std::optional<std::string> core_device_id(const CoreState& state) { return state.device_id.get(); }

std::optional<std::string> core_resumed_device(const CoreState& state) {
  // The flag is tested before the id: an id may already be stored while this still answers none.
  // The acquire load makes writes that precede a release store of the flag visible to the read
  // below.
  if (!state.resumed.load(std::memory_order_acquire)) return std::nullopt;
  return core_device_id(state);
}

std::string core_self_user_id(const CoreState& state) { return state.self_user_id.get(); }

bool core_connection_closed(const CoreState& state) { return state.transport->is_closed(); }

CoreMetrics core_metrics(const CoreState& state) {
  const MessageCounters& c = state.message_counters;
  // The values fill CoreMetrics by position, so their order must follow its fields. The relaxed
  // loads are independent: a message counted in between can show in one counter and not in
  // another.
  return {c.messages_processed.load(std::memory_order_relaxed), c.undecryptable.load(std::memory_order_relaxed),
          c.welcome_failed.load(std::memory_order_relaxed), c.unsupported.load(std::memory_order_relaxed)};
}

std::string core_posture(const CoreState& state) { return state.posture.get(); }
bool core_in_compliance_mode(const CoreState& state) { return core_posture(state) == "compliance"; }
std::string core_self_role(const CoreState& state) { return state.self_role.get(); }

std::string core_fingerprint(CoreState& state) {
  return state.engine.with([](std::unique_ptr<MlsEngine>& engine) { return engine->identity_fingerprint(); });
}

bool core_is_approved(const CoreState& state) { return state.device_approved.load(std::memory_order_acquire); }
bool core_is_first_device(const CoreState& state) { return state.first_device.load(std::memory_order_acquire); }

bool core_is_message_backup_enabled(const CoreState& state) {
  return state.user_settings.with([](const UserSettings& doc) { return doc.message_backup.value; });
}

std::string core_export_trust(const CoreState& state) {
  // The document is written out under the lock, so the text cannot mix two states of it.
  return state.trust_doc.with([](const TrustDoc& doc) { return write_trust_doc(doc); });
}

ScheduledVars core_scheduled_vars(const CoreState& state) { return state.scheduled_vars.get(); }

namespace {

// Writes the whole current set, not the one change, so a later successful write also carries what
// an earlier failed one missed. The failure ends here as a diagnostic; callers cannot see it. The
// set is copied before the wait, so no lock is held across it.
boost::asio::awaitable<void> keep_scheduled_vars(CoreState& state) {
  auto kept = co_await state.store->set_scheduled_vars(core_scheduled_vars(state));
  if (!kept) {
    core_diagnostic(state, "velnor: the template variables could not be kept (" +
                               core_error_text(std::move(kept).error()) + "); they are kept again at their next change");
  }
}

}  // namespace

boost::asio::awaitable<void> core_set_scheduled_var(CoreState& state, std::string name, std::string value) {
  state.scheduled_vars.with(
      [&](ScheduledVars& vars) { vars.insert_or_assign(std::move(name), std::move(value)); });
  co_await keep_scheduled_vars(state);
}

boost::asio::awaitable<void> core_remove_scheduled_var(CoreState& state, std::string name) {
  state.scheduled_vars.with([&](ScheduledVars& vars) {
    if (auto it = vars.find(name); it != vars.end()) vars.erase(it);
  });
  // An absent name leaves the set as it was, but the set is still written, which gives an earlier
  // failed write another try.
  co_await keep_scheduled_vars(state);
}

ConversationMetaSnapshot core_conversation_meta_snapshot(const CoreState& state) {
  ConversationMetaSnapshot snap;
  snap.self_user_id = core_self_user_id(state);
  state.conv_meta_cache.with([&](const TextMap<ConvMeta>& cache) {
    snap.conversations.reserve(cache.size());
    for (const auto& [id, meta] : cache) snap.conversations.push_back(meta);
  });
  snap.display_names = state.display_names.get();
  return snap;
}

std::optional<WorkspaceList> core_local_snapshot_49(const CoreState& state) { return state.workspace_cache.get(); }
TextMap<proto::UserProfile> core_local_snapshot_205(const CoreState& state) { return state.user_profiles.get(); }
TextMap<TextMap<proto::WorkspaceProfile>> core_workspace_profiles(const CoreState& state) {
  return state.workspace_profile_cache.get();
}

namespace {

bool has_prefix(std::string_view id, std::string_view prefix) { return id.starts_with(prefix); }

bool is_self_group(const CoreState& state, std::string_view id) {
  // While no self group is known, no id matches.
  return state.self_group_id.with(
      [&](const std::optional<std::string>& self) { return self.has_value() && *self == id; });
}

}  // namespace

bool is_open_or_unsecured_conv(std::string_view id) { return has_prefix(id, "open:") || has_prefix(id, "udm:"); }

bool is_group_conversation(const CoreState& state, std::string_view id) {
  // The prefixes are compared from the start of the id, so "gdm:1" does not pass as "dm:" and
  // needs its own test, and "udm:1" passes none of them. The own-devices group is told apart by
  // its id, not its prefix.
  if (!(has_prefix(id, "dm:") || has_prefix(id, "gdm:") || has_prefix(id, "ch:"))) return false;
  return !is_self_group(state, id);
}

bool is_backup_eligible(const CoreState& state, std::string_view id) {
  if (id.empty()) return false;
  // This excludes by prefix where is_group_conversation admits by prefix: an id such as "x:1" is
  // eligible here but is no group conversation there.
  if (has_prefix(id, "self:") || has_prefix(id, "open:") || has_prefix(id, "udm:")) return false;
  return !is_self_group(state, id);
}

bool mark_for_backup(CoreState& state, std::string_view id) {
  if (!is_backup_eligible(state, id)) return false;
  const std::uint64_t now = core_now_ms(state);
  state.backup_state.with([&](BackupState& backup) {
    backup.pending_backup.emplace(id);
    backup.last_change_ms = now;
  });
  return true;
}

void cache_workspace_plugins(CoreState& state, const std::vector<WorkspaceInfo>& workspaces) {
  state.workspace_plugins.with([&](TextMap<std::vector<std::string>>& plugins) {
    // The list is replaced, not merged, so a plugin that was switched off disappears from the
    // entry.
    for (const WorkspaceInfo& ws : workspaces) plugins.insert_or_assign(ws.id, ws.enabled_plugins);
  });
}

namespace api {

boost::asio::awaitable<CoreResult<std::optional<RekeyProgressView>>> rekey_progress(CoreState& state,
                                                                                   std::string conv) {
  // The record is copied out because the lock cannot be held across the store read below; the copy
  // also lets its parts be moved from later.
  auto entry = state.rekey_progress_map.with(
      [&](const TextMap<RekeyProgressRecord>& map) -> std::optional<RekeyProgressRecord> {
        auto it = map.find(conv);
        if (it == map.end()) return std::nullopt;
        return it->second;
      });
  if (!entry) co_return std::optional<RekeyProgressView>{};

  auto owners = co_await state.store->list_device_owners();
  if (!owners) co_return unexpected(std::move(owners).error());
  // The map points into `owners`, which must stay unchanged while it is used. Should two rows name
  // one device, the later row wins.
  std::unordered_map<std::string, const DeviceOwnerRow*> by_device;
  for (const DeviceOwnerRow& row : *owners) by_device.insert_or_assign(row.device_id, &row);
  const std::string self_user = core_self_user_id(state);

  RekeyProgressView view;
  view.rekeyed = entry->rekeyed;
  view.total = entry->total;
  view.pending_devices.reserve(entry->pending_devices.size());
  for (const proto::RekeyPendingDevice& dev : entry->pending_devices) {
    RekeyDeviceProgress out;
    out.device_id = dev.device_id;
    // A device without an owner row is still listed, with an empty user and unattested.
    if (auto it = by_device.find(dev.device_id); it != by_device.end()) {
      out.user_id = it->second->user_id;
      out.is_attested = it->second->attested;
    }
    const auto& own = entry->pending_self_devices;
    // Either source is enough: the pushed list of own devices, or an owner row naming the
    // signed-in user. The empty test matters before that user is known: a device without a row has
    // user "", and "" == "" would make it the user's own. This flag does not depend on
    // attestation, which is_attested reports separately.
    out.is_self = std::find(own.begin(), own.end(), dev.device_id) != own.end() ||
                  (!self_user.empty() && self_user == out.user_id);
    out.last_seen_ms = dev.last_seen_ms;
    out.is_online = dev.is_online;
    view.pending_devices.push_back(std::move(out));
  }
  // Moved only after the loop, since `own` refers to this list for each device.
  view.pending_self_devices = std::move(entry->pending_self_devices);
  co_return std::optional<RekeyProgressView>(std::move(view));
}

}  // namespace api
}  // namespace velnor
