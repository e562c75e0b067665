#pragma once
// Updates on Linux: the verified package is the program's new file. It replaces the running program's
// own file by an atomic rename within its folder, so that the path always names a whole program, the old
// or the new one; the running process keeps its old file until it restarts. A program in a folder the
// user may not write (one that a system package installed) is not touched: such an installation is
// updated through the system's package manager, and install answers so.

#include <filesystem>
#include <string_view>

#include "platform/installer/update_installer.h"

namespace velnor::platform {

inline constexpr std::string_view kPackageManagerUpdatesText =
    "this installation is updated through the system's package manager; nothing was installed";

class SelfReplacingInstaller final : public UpdateInstaller {
 public:
  /// `program`: the program's own file, as the process was started from it.
  explicit SelfReplacingInstaller(std::filesystem::path program) : program_(std::move(program)) {}
  PlatformResult<void> install(std::span<const std::uint8_t> package) override;

 private:
  std::filesystem::path program_;
};

}  // namespace velnor::platform
