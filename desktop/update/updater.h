#pragma once
// The updater facility: it reads the release manifest at the configured endpoint, finds whether a newer
// release than the running one is published for this platform, downloads its package, verifies the whole
// package against the configured minisign key and hands it to the platform's installer.
//
// Nothing downloaded is written anywhere or installed before it has verified: the package stays in
// memory (within `max_package_bytes`) until its signature holds, and the signature's trusted comment
// must name the release's version and this build's target ("version:1.4.0" and "target:linux-x86_64"
// among its words), so that neither a package signed for an older release nor one signed for the other
// machine can be offered as this one's. Manifest and package addresses must be https. One
// installation runs at a time.
//
// Thread-safe; registered by the setup step as a shared state for the update commands.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "crypto/minisign.h"
#include "desktop/update/pending_update.h"
#include "platform/installer/update_installer.h"

namespace velnor::desktop {

/// The largest package the updater downloads.
inline constexpr std::size_t kMaxUpdatePackageBytes = 512 * 1024 * 1024;
inline constexpr std::string_view kUpdateAlreadyRunningError = "an update is already being installed";
inline constexpr std::string_view kUpdatesOffError =
    "updates are off: this build names no release endpoint or verification key";

/// The manifest's key for this build's packages: "<os>-<arch>", "linux-x86_64" or "linux-aarch64".
std::string_view update_target();

struct UpdaterSettings {
  UpdaterConfig config;
  std::string current_version;
  std::string target = std::string(update_target());
  std::size_t max_package_bytes = kMaxUpdatePackageBytes;
  std::optional<std::string> extra_roots_pem;  // certificates trusted besides the system's store (tests)
};

/// Hears of every piece of the package as it arrives: its length and the announced size, if any.
using UpdateProgress = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

class UpdaterFacility;

/// An updater for one check: the configuration read and a time limit for its requests.
class Updater {
 public:
  /// The newest release when it is newer than the running version, none otherwise.
  boost::asio::awaitable<Result<std::optional<UpdateRecord>, std::string>> check() const;

 private:
  friend class UpdaterFacility;
  Updater(const UpdaterSettings& settings, std::chrono::milliseconds limit) : settings_(settings), limit_(limit) {}
  const UpdaterSettings& settings_;
  std::chrono::milliseconds limit_;
};

class UpdaterFacility {
 public:
  UpdaterFacility(UpdaterSettings settings, platform::UpdateInstaller& installer)
      : settings_(std::move(settings)), installer_(installer) {}

  /// An updater whose requests have `limit`; fails when the configuration is missing or unusable. The
  /// updater lives no longer than this facility.
  Result<Updater, std::string> updater(std::chrono::milliseconds limit) const;

  /// Downloads the record's package (with the record's headers and time limit), verifies it and installs
  /// it; `progress` hears of each piece of a successful reply's body.
  boost::asio::awaitable<Result<void, std::string>> download_and_install(UpdateRecord record,
                                                                        UpdateProgress progress) const;

 private:
  Result<crypto::MinisignPublicKey, std::string> verifying_key() const;
  Result<void, std::string> verify(const UpdateRecord& record, const std::string& package) const;

  UpdaterSettings settings_;
  platform::UpdateInstaller& installer_;
  mutable std::atomic<bool> installing_{false};
};

}  // namespace velnor::desktop
