#pragma once
// The update that check_update found and install_update installs: one slot behind a lock, empty at start.

#include <optional>
#include <string>

#include "base/locked.h"
#include "json/record.h"

namespace velnor::desktop {

/// An available update as the interface sees it: {"version", "notes"}.
struct UpdateInfo {
  std::string version;
  std::string notes;
  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

struct PendingUpdate {
  Locked<std::optional<UpdateInfo>> slot;
};

/// Where the updater looks for releases and how it checks what it downloads. An updater without both is
/// not configured: it stays off and start-up goes on.
struct UpdaterConfig {
  std::string endpoint;    // an https:// URL whose path ends with "/releases/desktop/latest.json"
  std::string public_key;  // minisign text form
  bool configured() const noexcept { return !endpoint.empty() && !public_key.empty(); }
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::UpdateInfo> {
  using T = velnor::desktop::UpdateInfo;
  static constexpr std::string_view expecting = "struct UpdateInfo";
  static constexpr Field<T> fields[] = {
      field<&T::version>("version"),
      field<&T::notes>("notes"),
  };
};
