#pragma once
// Deep links on an XDG desktop: a scheme is registered as <data home>/applications/<identifier>.desktop,
// whose Exec starts the program with the link as its one argument ("%u"), named as the default handler of
// "x-scheme-handler/<scheme>" in <config home>/mimeapps.list. The links of this launch are those of its
// argument list, by the rule of link_in_args over the schemes the program handles.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/deep_link/deep_links.h"

namespace velnor::platform {

class XdgDeepLinks final : public DeepLinks {
 public:
  /// `schemes` are the schemes the program handles; `launch_args` the argument list of this launch.
  XdgDeepLinks(std::string identifier, std::string product_name, std::filesystem::path program,
               std::vector<std::string> schemes, std::vector<std::string> launch_args);

  PlatformResult<std::optional<std::vector<std::string>>> current() override;
  PlatformResult<void> register_scheme(std::string_view scheme) override;
  void on_new_urls(std::function<void(std::vector<std::string>)> listener) override;
  void handle_second_launch(std::span<const std::string> args) override;

 private:
  const std::string identifier_;
  const std::string product_name_;
  const std::filesystem::path program_;
  const std::vector<std::string> schemes_;
  const std::vector<std::string> launch_args_;
  std::mutex mutex_;
  std::function<void(std::vector<std::string>)> listener_;
};

/// Sets `key` to `value` in `section` of an INI-style text (mimeapps.list), adding the section or the key
/// when missing and keeping every other line as it is.
std::string set_ini_key(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

}  // namespace velnor::platform
