/*
 * Joins two separate stores into one answer: a mode kept in the data folder and an entry held by
 * the autostart facility. Both functions look up the folder first, so without it neither store is
 * touched. There is no rollback across the two stores.
 */
#include "desktop/startup/startup_settings.h"

#include <utility>

#include "desktop/settings/startup_mode_file.h"
#include "platform/autostart/autostart.h"
#include "platform/folders/known_folders.h"

namespace velnor::desktop {

Result<StartupSettings, std::string> read_startup_settings(platform::App& app) {
  auto dir = app.folders.app_data();
  if (!dir) return unexpected(std::move(dir).error());
  auto enabled = app.autostart.is_enabled();
  if (!enabled) return unexpected(std::move(enabled).error());
  return StartupSettings{true, *enabled, load_startup_mode(*dir)};
}

Result<StartupSettings, std::string> change_startup_settings(platform::App& app, bool enabled, StartupMode mode) {
  auto dir = app.folders.app_data();
  if (!dir) return unexpected(std::move(dir).error());
  // The mode is handed over as a flag: Window becomes true, any other mode false. It stays saved
  // even if a later autostart step fails.
  if (auto saved = save_startup_mode(*dir, mode == StartupMode::Window); !saved)
    return unexpected(std::move(saved).error());
  if (enabled) {
    if (auto done = app.autostart.enable(); !done) return unexpected(std::move(done).error());
  } else if (auto on = app.autostart.is_enabled(); on && *on) {
    // A failed question leaves the entry alone; the answer below tells the state.
    if (auto done = app.autostart.disable(); !done) return unexpected(std::move(done).error());
  }
  auto now = app.autostart.is_enabled();
  if (!now) return unexpected(std::move(now).error());
  // The mode is the argument echoed back, not read again from the file.
  return StartupSettings{true, *now, mode};
}

}  // namespace velnor::desktop
