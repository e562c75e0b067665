#pragma once
// The shell's synchronisation switch: one enabled flag kept in sync.json of the application data
// directory, the status record the interface reads, and the "sync" plugin's native entry.
//
// Threading: the flag and the last error each have their own lock. The flag lock is held across the write
// of sync.json, so two changes are written in the order they were made; sync_status is the only path that
// takes both locks, always the flag lock first.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/locked.h"
#include "base/result.h"
#include "json/record.h"
#include "json/value.h"
#include "platform/app/app.h"

namespace velnor::desktop {

/// What the status commands answer: {"enabled": ..., "lastError": ...}.
struct WireSyncStatus {
  bool enabled = false;
  std::string last_error;
  friend bool operator==(const WireSyncStatus&, const WireSyncStatus&) = default;
};

/// The flag of sync.json in `dir`; false when the file is missing, unreadable or does not decode.
bool load_sync_enabled(const std::filesystem::path& dir);

/// Writes sync.json as {"enabled": flag}, pretty-printed; the error is the system's text.
Result<void, std::string> save_sync_config(const std::filesystem::path& dir, bool enabled);

class SyncState {
 public:
  /// The state of `dir` with the flag of its sync.json and an empty last error.
  explicit SyncState(std::filesystem::path dir) : dir_(std::move(dir)), enabled_(load_sync_enabled(dir_)) {}
  SyncState(std::filesystem::path dir, bool enabled) : dir_(std::move(dir)), enabled_(enabled) {}

  WireSyncStatus status() const;

  /// Sets the flag and writes sync.json under the flag lock. A failed write answers its text and leaves
  /// the new value in memory, while the file keeps the old one.
  Result<WireSyncStatus, std::string> set_enabled(bool enabled);

  /// The native commands of plugins: "sync"/"status" and "sync"/"set_enabled" (whose `args` must be an
  /// object with a boolean "enabled"), compared exactly.
  Result<WireSyncStatus, std::string> plugin_native_invoke(std::string_view plugin_id, std::string_view cmd,
                                                           const std::optional<json::Value>& args);

  /// A sync plugin signal handed over by the event forwarder: the flag is read and the signal dropped.
  void on_sync_signal(std::string_view from_user, std::string_view payload) const;

  const std::filesystem::path& dir() const noexcept { return dir_; }

 private:
  Result<void, std::string> store(bool enabled);

  std::filesystem::path dir_;
  Locked<bool> enabled_;
  Locked<std::string> last_error_;  // nothing sets it; it stays empty
};

/// Registers the SyncState of `dir` (its sync.json) with the application; a registered one stays.
void manage_sync_state(platform::App& app, const std::filesystem::path& dir);

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::WireSyncStatus> {
  using T = velnor::desktop::WireSyncStatus;
  static constexpr std::string_view expecting = "struct WireSyncStatus";
  static constexpr Field<T> fields[] = {
      field<&T::enabled>("enabled"),
      field<&T::last_error>("lastError"),
  };
};
