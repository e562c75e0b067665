/*
 * Changes the user's settings in memory and then keeps them. Each write stamps its change, applies
 * it to state.user_settings and ends in keep_user_settings, which exports the whole document,
 * stores it and answers that text. An import takes the same last step after replacing the
 * document. At startup core_load_kept_settings goes the other way, from the store into memory. The
 * writes are lazy coroutines, so nothing changes until the caller awaits them.
 */
#include "core/api/settings_ops.h"

#include <utility>

#include "core/api/local_state.h"
#include "core/settings/settings_changes.h"

namespace velnor {

std::string settings_device_id(const CoreState& state) { return core_device_id(state).value_or(std::string()); }

SettingsStamp settings_stamp(const CoreState& state) {
  return {static_cast<std::int64_t>(core_now_ms(state)), settings_device_id(state)};
}

// The blob is taken before the first suspension, so the text stored is the text answered, even if
// another write changes the document while the store is busy. A store failure is only logged: the
// caller still gets the blob.
SettingsWrite keep_user_settings(CoreState& state) {
  std::string blob = core_export_user_settings(state);
  auto kept = co_await state.store->set_user_settings(blob);
  if (!kept) {
    std::string line = "velnor: the settings document could not be kept (";
    line += core_error_text(std::move(kept).error());
    line += "); it is kept again at its next change";
    core_diagnostic(state, line);
  }
  co_return blob;
}

// The device id is read (under its own lock) before the settings lock is taken; each write is made in
// memory, then kept.

SettingsWrite core_set_default_level(CoreState& state, std::string level) {
  // This picks the overload that takes the settings object and changes it without suspending; only
  // the keeping below waits. The parameters are values because the coroutine starts later than the
  // call and must own them by then.
  core_set_default_level(state.user_settings, settings_stamp(state), level);
  co_return co_await keep_user_settings(state);
}
SettingsWrite core_set_conversation_level(CoreState& state, std::string conv, std::string level) {
  core_set_conversation_level(state.user_settings, settings_stamp(state), conv, level);
  co_return co_await keep_user_settings(state);
}
SettingsWrite core_set_workspace_level(CoreState& state, std::string ws, std::string level) {
  core_set_workspace_level(state.user_settings, settings_stamp(state), ws, level);
  co_return co_await keep_user_settings(state);
}
SettingsWrite core_set_workspace_order(CoreState& state, std::vector<std::string> order) {
  core_set_workspace_order(state.user_settings, settings_stamp(state), std::move(order));
  co_return co_await keep_user_settings(state);
}
SettingsWrite core_set_plugin_enabled(CoreState& state, std::string plugin_id, bool on) {
  core_set_plugin_enabled(state.user_settings, settings_stamp(state), plugin_id, on);
  co_return co_await keep_user_settings(state);
}
SettingsWrite core_set_home_streams(CoreState& state, std::string blob) {
  core_set_home_streams(state.user_settings, settings_stamp(state), blob);
  co_return co_await keep_user_settings(state);
}
SettingsWrite core_mute_conversation(CoreState& state, std::string conv, std::optional<std::int64_t> until_ms) {
  core_mute_conversation(state.user_settings, settings_stamp(state), conv, until_ms);
  co_return co_await keep_user_settings(state);
}
SettingsWrite core_mute_workspace(CoreState& state, std::string ws, std::optional<std::int64_t> until_ms) {
  core_mute_workspace(state.user_settings, settings_stamp(state), ws, until_ms);
  co_return co_await keep_user_settings(state);
}
SettingsWrite core_set_global_dnd(CoreState& state, std::optional<std::int64_t> until_ms) {
  core_set_global_dnd(state.user_settings, settings_stamp(state), until_ms);
  co_return co_await keep_user_settings(state);
}
SettingsWrite core_set_notify_schedule(CoreState& state, std::string schedule_json) {
  core_set_notify_schedule(state.user_settings, settings_stamp(state), schedule_json);
  co_return co_await keep_user_settings(state);
}
SettingsWrite core_set_sound_prefs(CoreState& state, bool play_sound, std::string sound_choice) {
  core_set_sound_prefs(state.user_settings, settings_stamp(state), play_sound, sound_choice);
  co_return co_await keep_user_settings(state);
}

std::string core_export_user_settings(const CoreState& state) { return core_export_user_settings(state.user_settings); }

boost::asio::awaitable<CoreResult<void>> core_import_user_settings(CoreState& state, std::string blob) {
  // Unlike the writes above, no stamp of this device is passed. A failure returns before
  // keep_user_settings, so the stored copy is left alone too.
  auto imported = core_import_user_settings(state.user_settings, blob);
  if (!imported) {
    co_return unexpected(CoreError::other(std::string(kUnreadableSettingsPrefix) + imported.error().text()));
  }
  // The blob is dropped since the caller only learns success; a store failure does not undo or
  // fail the import.
  co_await keep_user_settings(state);
  co_return CoreResult<void>{};
}

boost::asio::awaitable<void> core_load_kept_settings(CoreState& state) {
  auto settings = co_await state.store->get_user_settings();
  // A failed read and a blob that does not parse each leave one diagnostic line, while an empty
  // optional, meaning nothing was kept, passes silently.
  if (!settings) {
    core_diagnostic(state, "velnor: the kept settings document could not be read (" +
                               core_error_text(std::move(settings).error()) + "); the defaults are in force");
  } else if (*settings && !core_import_user_settings(state.user_settings, **settings)) {
    core_diagnostic(state, "velnor: the kept settings document does not read; the defaults are in force");
  }
  // Read whatever became of the settings, so an unreadable document does not cost the variables.
  auto vars = co_await state.store->get_scheduled_vars();
  if (!vars) {
    core_diagnostic(state, "velnor: the kept template variables could not be read (" +
                               core_error_text(std::move(vars).error()) + ")");
  } else {
    state.scheduled_vars.set(std::move(*vars));
  }
}

}  // namespace velnor
