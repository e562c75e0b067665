/*
 * Turns requests of the interface into link text. Each handler gets a record already read from the
 * payload, passes its strings to a core link builder and returns what that answers. Nothing is
 * kept between calls and nothing is awaited, which is why the rows can be plain main-thread
 * commands.
 */
#include "desktop/links/link_commands.h"

#include "core/permalinks.h"
#include "desktop/views/shell_views.h"

namespace velnor::desktop {

// The arguments records (not in an anonymous namespace: their json::Record tables name them).

struct PermalinkArgs {
  // All four keys must be present, but the anchor's text may be empty; the handler reads that as
  // no anchor.
  std::string conv, anchor, host, workspace;
};
struct ChannelPermalinkArgs {
  std::string conv, host, workspace;
};
struct InvitePermalinkArgs {
  std::string token;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::PermalinkArgs> {
  using T = velnor::desktop::PermalinkArgs;
  static constexpr std::string_view expecting = "permalink_for arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::conv>("conv"), json::required<&T::anchor>("anchor"),
                                              json::required<&T::host>("host"),
                                              json::required<&T::workspace>("workspace")};
};
template <>
struct velnor::json::Record<velnor::desktop::ChannelPermalinkArgs> {
  using T = velnor::desktop::ChannelPermalinkArgs;
  static constexpr std::string_view expecting = "channel_permalink_for arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::conv>("conv"), json::required<&T::host>("host"),
                                              json::required<&T::workspace>("workspace")};
};
template <>
struct velnor::json::Record<velnor::desktop::InvitePermalinkArgs> {
  using T = velnor::desktop::InvitePermalinkArgs;
  static constexpr std::string_view expecting = "invite_permalink_for arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::token>("token")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

Result<std::string, std::string> permalink_for_command(CommandContext&, PermalinkArgs a) {
  // The payload cannot leave the anchor out, so the empty string is mapped to nullopt before the
  // builder sees it: "" gives none, "m1" gives "m1". The explicit std::optional gives both
  // branches of the conditional a common type.
  const std::optional<std::string> anchor = a.anchor.empty() ? std::nullopt : std::optional(a.anchor);
  return permalink_for(a.conv, a.host, a.workspace, anchor);
}

Result<std::string, std::string> channel_permalink_for_command(CommandContext&, ChannelPermalinkArgs a) {
  return channel_permalink_for(a.conv, a.host, a.workspace);
}

// The token goes to the builder exactly as the payload gave it, an empty one included.
Result<std::string, std::string> invite_permalink_for_command(CommandContext&, InvitePermalinkArgs a) {
  return invite_permalink(a.token);
}

constexpr shell::CommandRow kLinkRows[] = {
    shell::main_command<&permalink_for_command>("permalink_for"),
    shell::main_command<&channel_permalink_for_command>("channel_permalink_for"),
    shell::main_command<&invite_permalink_for_command>("invite_permalink_for"),
};

}  // namespace

// The span points into a constexpr table of static storage, so it stays valid for the life of the
// process.
std::span<const shell::CommandRow> link_command_rows() { return kLinkRows; }

}  // namespace velnor::desktop
