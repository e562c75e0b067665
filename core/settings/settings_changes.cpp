/*
 * Applies local changes and received documents to the shared settings cell. Each setter hands a
 * lambda to `change`, which runs it and serialises the document under one lock; it writes with
 * Lww::set, so a local change takes hold whatever the stored stamp. Received documents go through
 * merge_user_settings instead, where stamps decide register by register, while an import replaces
 * everything without comparing stamps. Incoming JSON is parsed before the lock is taken.
 */
#include "core/settings/settings_changes.h"

#include <algorithm>


namespace velnor {
namespace {

// The reference survives later insertions, since std::map does not move its nodes, but it points
// into the document and must not be used after the lock is released.
ScopePrefs& entry(std::map<std::string, ScopePrefs>& map, std::string_view id) {
  auto it = map.find(std::string(id));
  if (it == map.end()) it = map.emplace(std::string(id), ScopePrefs{}).first;
  return it->second;
}

// Level and mute are separate registers, so an entry can end up with its level from one device and
// its mute from another. A freshly added entry has ts 0 and no device, so any received register
// with a positive ts beats it.
void merge_scopes(std::map<std::string, ScopePrefs>& local, const std::map<std::string, ScopePrefs>& received) {
  for (const auto& [id, prefs] : received) {
    ScopePrefs& mine = entry(local, id);
    mine.level.merge(prefs.level);
    mine.mute_until.merge(prefs.mute_until);
  }
}

// One change: stamp, lock, apply, write the blob, unlock.
template <class F>
std::string change(SettingsCell& settings, const SettingsStamp& stamp, F&& apply) {
  // Writing the blob after unlocking would let another thread's change slip in between, and the
  // caller would get a document it did not produce. `apply` has finished by the time this returns,
  // so the setters can capture their arguments by reference.
  return settings.with([&](UserSettings& doc) {
    apply(doc, stamp);
    return write_user_settings(doc);
  });
}

}  // namespace

NotifyLevel default_level_from_text(std::string_view level) {
  if (level == "nothing") return NotifyLevel::Nothing;
  if (level == "mentions") return NotifyLevel::Mentions;
  return NotifyLevel::All;
}

std::optional<NotifyLevel> scope_level_from_text(std::string_view level) {
  if (level == "mentions") return NotifyLevel::Mentions;
  if (level == "nothing") return NotifyLevel::Nothing;
  // Absent is stored as a stamped value rather than by removing the entry, so a return to inherit
  // can beat an older level in a merge.
  if (level == "inherit" || level.empty()) return std::nullopt;
  return NotifyLevel::All;
}

ScopePrefs& per_workspace_entry(UserSettings& doc, std::string_view id) { return entry(doc.per_workspace, id); }
ScopePrefs& per_conversation_entry(UserSettings& doc, std::string_view id) {
  return entry(doc.per_conversation, id);
}

void plugin_enabled_set(UserSettings& doc, std::string_view id, bool on, const SettingsStamp& stamp) {
  auto it = doc.plugin_enabled.find(std::string(id));
  if (it == doc.plugin_enabled.end()) it = doc.plugin_enabled.emplace(std::string(id), Lww<bool>{}).first;
  it->second.set(on, stamp.ts, stamp.device);
}

// Example: local default_level is stamped (100, "a") and the received one (100, "b"), so the
// received one wins on device id; a received register at 90 against a local 100 is ignored.
// Merging the same document again changes nothing, since an equal stamp does not win. A register
// added to UserSettings needs its own line here, or its received value is dropped.
void merge_user_settings(UserSettings& local, const UserSettings& received) {
  // The version carries no stamp, so the larger number decides.
  local.version = std::max(local.version, received.version);
  local.default_level.merge(received.default_level);
  local.global_dnd_until.merge(received.global_dnd_until);
  local.notify_schedule.merge(received.notify_schedule);
  local.play_sound.merge(received.play_sound);
  local.sound_choice.merge(received.sound_choice);
  local.workspace_order.merge(received.workspace_order);
  local.home_streams.merge(received.home_streams);
  local.message_backup.merge(received.message_backup);
  merge_scopes(local.per_workspace, received.per_workspace);
  merge_scopes(local.per_conversation, received.per_conversation);
  for (const auto& [id, reg] : received.plugin_enabled) {
    auto it = local.plugin_enabled.find(id);
    // The added entry is itself a register with ts 0 and no device. A received one with the same
    // empty stamp ties with it and loses, which leaves the plugin stored as false even if true was
    // received.
    if (it == local.plugin_enabled.end()) it = local.plugin_enabled.emplace(id, Lww<bool>{}).first;
    it->second.merge(reg);
  }
}

std::string core_set_default_level(SettingsCell& settings, const SettingsStamp& stamp, std::string_view level) {
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    doc.default_level.set(default_level_from_text(level), s.ts, s.device);
  });
}

std::string core_set_workspace_level(SettingsCell& settings, const SettingsStamp& stamp, std::string_view ws,
                                     std::string_view level) {
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    per_workspace_entry(doc, ws).level.set(scope_level_from_text(level), s.ts, s.device);
  });
}

std::string core_set_conversation_level(SettingsCell& settings, const SettingsStamp& stamp, std::string_view conv,
                                        std::string_view level) {
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    per_conversation_entry(doc, conv).level.set(scope_level_from_text(level), s.ts, s.device);
  });
}

std::string core_mute_workspace(SettingsCell& settings, const SettingsStamp& stamp, std::string_view ws,
                                std::optional<std::int64_t> until_ms) {
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    per_workspace_entry(doc, ws).mute_until.set(until_ms, s.ts, s.device);
  });
}

std::string core_mute_conversation(SettingsCell& settings, const SettingsStamp& stamp, std::string_view conv,
                                   std::optional<std::int64_t> until_ms) {
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    // An absent `until_ms` is still a written register, and notification_rules lets a written
    // conversation mute decide alone. Lifting the mute here therefore also keeps the conversation
    // audible in a muted workspace.
    per_conversation_entry(doc, conv).mute_until.set(until_ms, s.ts, s.device);
  });
}

std::string core_set_global_dnd(SettingsCell& settings, const SettingsStamp& stamp,
                                std::optional<std::int64_t> until_ms) {
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    // Ending do-not-disturb stores an absent value with a fresh stamp, so the end can win over an
    // earlier deadline when documents are merged.
    doc.global_dnd_until.set(until_ms, s.ts, s.device);
  });
}

std::string core_set_notify_schedule(SettingsCell& settings, const SettingsStamp& stamp,
                                     std::string_view schedule_json) {
  // Parsed outside the lock, so other users of the cell do not wait for it.
  const NotifySchedule schedule = parse_notify_schedule(schedule_json).value_or(NotifySchedule{});
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    doc.notify_schedule.set(schedule, s.ts, s.device);
  });
}

std::string core_set_sound_prefs(SettingsCell& settings, const SettingsStamp& stamp, bool play_sound,
                                 std::string_view sound_choice) {
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    // Both registers change under one lock, so no reader of the cell sees the new switch with the
    // old sound. They still merge separately afterwards.
    doc.play_sound.set(play_sound, s.ts, s.device);
    doc.sound_choice.set(std::string(sound_choice), s.ts, s.device);
  });
}

std::string core_set_plugin_enabled(SettingsCell& settings, const SettingsStamp& stamp, std::string_view plugin_id,
                                    bool on) {
  return change(settings, stamp,
                [&](UserSettings& doc, const SettingsStamp& s) { plugin_enabled_set(doc, plugin_id, on, s); });
}

std::string core_set_workspace_order(SettingsCell& settings, const SettingsStamp& stamp,
                                     std::vector<std::string> order) {
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    // This empties the captured vector, which is fine only because `change` applies the lambda
    // once.
    doc.workspace_order.set(std::move(order), s.ts, s.device);
  });
}

std::string core_set_home_streams(SettingsCell& settings, const SettingsStamp& stamp, std::string_view blob) {
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    // The text is stored as given, without being parsed or checked here.
    doc.home_streams.set(std::string(blob), s.ts, s.device);
  });
}

std::string core_set_message_backup(SettingsCell& settings, const SettingsStamp& stamp, bool on) {
  return change(settings, stamp, [&](UserSettings& doc, const SettingsStamp& s) {
    doc.message_backup.set(on, s.ts, s.device);
  });
}

std::string core_export_user_settings(const SettingsCell& settings) {
  return settings.with([](const UserSettings& doc) { return write_user_settings(doc); });
}

Result<void, json::Error> core_import_user_settings(SettingsCell& settings, std::string_view blob) {
  auto doc = read_user_settings(blob);
  if (!doc) return unexpected(std::move(doc).error());
  // Stamps are not compared: a current register at ts 200 gives way to the blob's at ts 100, and
  // map entries the blob lacks disappear.
  settings.with([&](UserSettings& current) { current = std::move(*doc); });
  return {};
}

void core_merge_received_settings(SettingsCell& settings, std::string_view blob) {
  const UserSettings received = parse_user_settings(blob);
  // Unlike the setters this returns no blob; core_export_user_settings gives the merged document,
  // though under a separate lock, so it may already include a later change.
  settings.with([&](UserSettings& current) { merge_user_settings(current, received); });
}

}  // namespace velnor
