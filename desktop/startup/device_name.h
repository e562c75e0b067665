#pragma once
// The name this computer proposes when it registers as a device: "<host name> · Velnor Desktop", or
// "Velnor Desktop" when no host name qualifies (empty after trimming, or exactly "localhost"). On an
// Android-like system (ANDROID_ROOT or ANDROID_DATA set, or /system/build.prop present) the product's
// marketing name or model read through getprop: "<value> · Velnor Android", or "Velnor Android".
//
// The sources are a seam so that tests decide what the system answers. On Linux the DNS host name is
// gethostname() and the physical one the kernel's node name (uname).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velnor::desktop {

inline constexpr std::string_view kDesktopDeviceSuffix = "Velnor Desktop";
inline constexpr std::string_view kAndroidDeviceSuffix = "Velnor Android";

struct DeviceNameSources {
  /// An environment variable, when set and valid UTF-8.
  std::function<std::optional<std::string>(std::string_view name)> env;
  std::function<bool(const std::filesystem::path&)> exists;
  /// Each host-name query, none when it cannot be read or is not valid UTF-8.
  std::function<std::optional<std::string>()> dns_host_name;
  std::function<std::optional<std::string>()> physical_dns_host_name;
  /// The standard output of `program` run with the one argument `arg` (never through a shell); none when
  /// it cannot be started. Its exit status is not looked at.
  std::function<std::optional<std::string>(const std::string& program, const std::string& arg)> run;

  /// This process's environment, file system, host names and programs.
  static DeviceNameSources system();
};

std::string default_device_name(const DeviceNameSources& sources);

/// The one-line description of the window layer in use and the operating system, for media diagnostics:
/// "shell: <layer and version> on <os family>\n" (`window_layer` is Windows::layer_name()).
std::string shell_version_text(std::string_view window_layer);

}  // namespace velnor::desktop
