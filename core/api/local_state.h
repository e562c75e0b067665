#pragma once
// Answers from CoreState alone: identity and flags, counters, posture and role, cache snapshots, the
// scheduled-message variables and the trust export; the conversation-id predicates; marking for backup;
// the workspace plugin cache; the rekey progress query. Each accessor takes its field's lock for the copy
// and nothing else; none waits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/state/core_state.h"

namespace velnor {

std::optional<std::string> core_device_id(const CoreState& state);
/// The device id once the device was registered or resumed, else none.
std::optional<std::string> core_resumed_device(const CoreState& state);
std::string core_self_user_id(const CoreState& state);
bool core_connection_closed(const CoreState& state);

/// In the order the interface shows them: messagesProcessed, undecryptable, welcomeFailed, unsupported.
struct CoreMetrics {
  std::uint64_t messages_processed = 0;
  std::uint64_t undecryptable = 0;
  std::uint64_t welcome_failed = 0;
  std::uint64_t unsupported = 0;
  friend bool operator==(const CoreMetrics&, const CoreMetrics&) = default;
};
CoreMetrics core_metrics(const CoreState& state);

std::string core_posture(const CoreState& state);
/// Whether the server runs the account in compliance mode (posture "compliance").
bool core_in_compliance_mode(const CoreState& state);
std::string core_self_role(const CoreState& state);
std::string core_fingerprint(CoreState& state);
bool core_is_approved(const CoreState& state);
bool core_is_first_device(const CoreState& state);
bool core_is_message_backup_enabled(const CoreState& state);
std::string core_export_trust(const CoreState& state);

/// The scheduled messages' template variables. A change is kept in the profile's store before it is
/// answered (a core that starts takes them back: core_load_kept_settings); a store that cannot write them
/// leaves the change in force for this run and says so in one diagnostic line.
ScheduledVars core_scheduled_vars(const CoreState& state);
boost::asio::awaitable<void> core_set_scheduled_var(CoreState& state, std::string name, std::string value);
/// An absent name is no error.
boost::asio::awaitable<void> core_remove_scheduled_var(CoreState& state, std::string name);

struct ConversationMetaSnapshot {
  std::string self_user_id;
  std::vector<ConvMeta> conversations;  // the cache's iteration order
  DisplayNames display_names;
};
ConversationMetaSnapshot core_conversation_meta_snapshot(const CoreState& state);
std::optional<WorkspaceList> core_local_snapshot_49(const CoreState& state);
TextMap<proto::UserProfile> core_local_snapshot_205(const CoreState& state);
/// The per-workspace profiles of the last conversation list: workspace id, then user id.
TextMap<TextMap<proto::WorkspaceProfile>> core_workspace_profiles(const CoreState& state);

/// Server-visible conversations: ids beginning with "open:" or "udm:".
bool is_open_or_unsecured_conv(std::string_view id);
/// "dm:", "gdm:" and "ch:" conversations other than the own-devices group.
bool is_group_conversation(const CoreState& state, std::string_view id);
/// Not empty, not "self:", "open:" or "udm:", and not the own-devices group.
bool is_backup_eligible(const CoreState& state, std::string_view id);
/// Adds an eligible id to the pending backups and stamps the change time; gives the eligibility.
bool mark_for_backup(CoreState& state, std::string_view id);
/// Sets each listed workspace's entry to its enabled plugins; workspaces not listed keep theirs.
void cache_workspace_plugins(CoreState& state, const std::vector<WorkspaceInfo>& workspaces);

struct RekeyDeviceProgress {
  std::string device_id;
  std::string user_id;  // empty without an owner record
  bool is_attested = false;
  bool is_self = false;
  std::int64_t last_seen_ms = 0;
  bool is_online = false;
  friend bool operator==(const RekeyDeviceProgress&, const RekeyDeviceProgress&) = default;
};
struct RekeyProgressView {
  std::uint64_t rekeyed = 0;
  std::uint64_t total = 0;
  std::vector<std::string> pending_self_devices;
  std::vector<RekeyDeviceProgress> pending_devices;  // in the order of the push
  friend bool operator==(const RekeyProgressView&, const RekeyProgressView&) = default;
};

namespace api {
/// None, without reading the store, when no progress was pushed for the conversation; a store failure
/// loading the device owners is the error.
boost::asio::awaitable<CoreResult<std::optional<RekeyProgressView>>> rekey_progress(CoreState& state,
                                                                                   std::string conv);
}  // namespace api

}  // namespace velnor
