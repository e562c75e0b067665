/*
 * Keeps one flag in memory and in a settings file, and answers it together with the last error
 * text. A change goes through store, which sets the flag and writes the file, and then through
 * status, which locks afresh, so the record answered may already show a later change by another
 * thread.
 */
#include "desktop/sync/sync_state.h"

#include "desktop/settings/settings_file.h"
#include "desktop/settings/settings_json.h"
#include "json/writer.h"

namespace velnor::desktop {

Result<void, std::string> save_sync_config(const std::filesystem::path& dir, bool enabled) {
  return write_settings_file(dir, kSyncFile, json::to_text(SyncConfig{enabled}, json::Writer::Style::Pretty));
}

bool load_sync_enabled(const std::filesystem::path& dir) {
  const auto text = read_settings_file(dir, kSyncFile);
  if (!text) return false;
  const auto config = read_sync_config(*text);
  return config && config->enabled;
}

WireSyncStatus SyncState::status() const {
  // The last error is read while the flag is still locked, which fixes the lock order: flag first.
  return enabled_.with([&](const bool& enabled) {
    return WireSyncStatus{enabled, last_error_.get()};
  });
}

Result<void, std::string> SyncState::store(bool enabled) {
  return enabled_.with([&](bool& flag) {
    flag = enabled;
    return save_sync_config(dir_, enabled);
  });
}

Result<WireSyncStatus, std::string> SyncState::set_enabled(bool enabled) {
  if (auto written = store(enabled); !written) return unexpected(std::move(written).error());
  return status();
}

Result<WireSyncStatus, std::string> SyncState::plugin_native_invoke(std::string_view plugin_id, std::string_view cmd,
                                                                    const std::optional<json::Value>& args) {
  if (plugin_id == "sync" && cmd == "status") return status();
  if (plugin_id == "sync" && cmd == "set_enabled") {
    // Absent arguments, a non-object and an object without the key all end as a null pointer and
    // get the same refusal as {"enabled":1}, which is no boolean.
    const json::Value* enabled = args && args->is_object() ? args->find("enabled") : nullptr;
    if (enabled == nullptr || !enabled->is_bool())
      return unexpected(std::string("set_enabled requires a boolean `enabled` argument"));
    return set_enabled(enabled->as_bool());
  }
  return unexpected("unknown native command: " + std::string(plugin_id) + "/" + std::string(cmd));
}

void SyncState::on_sync_signal(std::string_view, std::string_view) const { (void)enabled_.get(); }

void manage_sync_state(platform::App& app, const std::filesystem::path& dir) {
  app.state.manage(std::make_shared<SyncState>(dir));
}

}  // namespace velnor::desktop
