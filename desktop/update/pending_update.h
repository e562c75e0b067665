#pragma once
// The update that check_update found and install_update installs: one slot behind a lock, empty at
// start, filled or replaced by each check that finds a newer release and never emptied while the program
// runs (an installation copies the record out and leaves it, so that a failed one can be tried again).

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/locked.h"
#include "json/record.h"

namespace velnor::desktop {

/// A newer release as the updater's check found it: everything its installation needs.
struct UpdateRecord {
  std::string version;
  std::optional<std::string> notes;
  std::string package_url;
  std::string signature;  // the minisign signature file of the package, as base64 text
  std::vector<std::pair<std::string, std::string>> headers;  // sent with the package request
  std::chrono::milliseconds time_limit{0};                   // of the check, and so of the download
};

/// An available update as the interface sees it: {"version", "notes"}, notes null when it has none.
struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;
  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

struct PendingUpdate {
  Locked<std::optional<UpdateRecord>> slot;
};

/// Where the updater looks for releases and how it checks what it downloads. An updater without both is
/// not configured: it stays off and start-up goes on.
struct UpdaterConfig {
  std::string endpoint;    // an https:// URL whose path ends with "/releases/desktop/latest.json"
  std::string public_key;  // the minisign public key file, as base64 text (152 characters)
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
