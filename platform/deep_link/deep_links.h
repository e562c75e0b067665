#pragma once
// Deep links: the program's URL scheme registered with the desktop, the links this launch was started
// with, and the links that arrive while it runs (a second launch whose only argument is such a link).

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_result.h"

namespace velnor::platform {

class DeepLinks {
 public:
  virtual ~DeepLinks() = default;
  /// The links of this launch; none when the facility cannot tell.
  virtual PlatformResult<std::optional<std::vector<std::string>>> current() = 0;
  /// Registers `scheme` for the current user, so that its links start this program.
  virtual PlatformResult<void> register_scheme(std::string_view scheme) = 0;
  /// Installs the listener of links that arrive while the program runs (one; a later call replaces it).
  virtual void on_new_urls(std::function<void(std::vector<std::string>)> listener) = 0;
  /// Hands a second launch's argument list over: a list of the program path and exactly one argument
  /// that is a URL of a registered scheme reaches the listener; any other list delivers nothing.
  virtual void handle_second_launch(std::span<const std::string> args) = 0;
};

/// The link of an argument list, by the rule of handle_second_launch: the scheme (before the first ":",
/// letters, digits, "+", "-" and "." after a leading letter) compared case-insensitively with `schemes`.
std::optional<std::string> link_in_args(std::span<const std::string> args, std::span<const std::string> schemes);

}  // namespace velnor::platform
