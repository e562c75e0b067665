#pragma once
// Links in the "velnor://" scheme that name a message, a channel or an invitation. A link names a server
// host and a workspace when a host is known ("velnor://host/ws/msg/conv[/anchor]"), and takes the short
// form "velnor://msg/conv[/anchor]" when it is not. Nothing is escaped: the parts are copied as given
// (only the host and the workspace are trimmed). Pure; cannot fail.

#include <optional>
#include <string>
#include <string_view>

namespace velnor {

inline constexpr std::string_view kPermalinkScheme = "velnor://";
inline constexpr std::string_view kDefaultPermalinkWorkspace = "ws:default";

/// The workspace id trimmed, or "ws:default" when that leaves nothing.
std::string permalink_workspace(std::string_view workspace_id);
/// An empty anchor counts as none.
std::string message_permalink(std::string_view conv, const std::optional<std::string>& anchor, std::string_view host,
                              std::string_view workspace_id);
/// Without a host this is the short message link; the workspace is not used then.
std::string channel_permalink(std::string_view conv, std::string_view host, std::string_view workspace_id);
std::string invite_permalink(std::string_view token);

}  // namespace velnor
