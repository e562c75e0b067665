#pragma once
// How the program starts when the user signs in: whether the autostart entry exists, and whether the
// program then shows its window or stays in the tray (startup.json). Nothing is cached: each call asks
// the autostart facility and reads the file afresh.

#include <string>

#include "base/result.h"
#include "desktop/settings/settings_json.h"
#include "desktop/settings/settings_records.h"
#include "json/record.h"
#include "platform/app/app.h"

namespace velnor::desktop {

struct StartupSettings {
  bool is_supported = true;
  bool is_enabled = false;
  StartupMode mode = StartupMode::Tray;
  friend bool operator==(const StartupSettings&, const StartupSettings&) = default;
};

/// The autostart entry's state and startup.json's mode; the data folder's or the facility's error text.
Result<StartupSettings, std::string> read_startup_settings(platform::App& app);

/// Writes the mode first (its failure changes nothing else), then registers or removes the autostart
/// entry; answers the entry's state as the facility reports it afterwards.
Result<StartupSettings, std::string> change_startup_settings(platform::App& app, bool enabled, StartupMode mode);

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::StartupSettings> {
  using T = velnor::desktop::StartupSettings;
  static constexpr std::string_view expecting = "struct StartupSettings";
  static constexpr Field<T> fields[] = {
      field<&T::is_supported>("isSupported"),
      field<&T::is_enabled>("isEnabled"),
      field<&T::mode>("mode"),
  };
};
