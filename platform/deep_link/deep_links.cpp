/*
 * Decides whether an argument list is a second launch carrying one link.
 */
#include "platform/deep_link/deep_links.h"

#include <algorithm>

#include "platform/url_scheme.h"

namespace velnor::platform {

std::optional<std::string> link_in_args(std::span<const std::string> args, std::span<const std::string> schemes) {
  if (args.size() != 2) return std::nullopt;
  const std::string scheme = url_scheme(args[1]);
  if (scheme.empty()) return std::nullopt;
  // The added ":" lets url_scheme parse a bare registered name as it parses the link, so both
  // sides compare in the same form.
  const bool known = std::any_of(schemes.begin(), schemes.end(),
                                 [&](const std::string& s) { return url_scheme(s + ":") == scheme; });
  if (!known) return std::nullopt;
  return args[1];
}

}  // namespace velnor::platform
