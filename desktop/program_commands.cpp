/*
 * Collects the command rows that the program's areas declare beside their own code into one table,
 * without copying a row. Each area answers a span over its rows and the table holds those spans,
 * so the rows behind them must stay in place for as long as the table is used. In the areas
 * defined beside it, such as server_command_rows, they are constexpr arrays at namespace scope,
 * which last as long as the program. A command added to an area's own array needs no change here,
 * while a new area needs its include and its line in the list.
 */
#include "desktop/program_commands.h"

#include <vector>

#include "desktop/account/account_commands.h"
#include "desktop/assistant/assistant_commands.h"
#include "desktop/clipboard/clipboard_commands.h"
#include "desktop/conversations/conversation_commands.h"
#include "desktop/directory/directory_commands.h"
#include "desktop/events/event_commands.h"
#include "desktop/interface/interface_commands.h"
#include "desktop/files/blob_commands.h"
#include "desktop/files/file_commands.h"
#include "desktop/huddle_call/huddle_call_commands.h"
#include "desktop/links/link_commands.h"
#include "desktop/location/location_commands.h"
#include "desktop/mcp/mcp_commands.h"
#include "desktop/messaging/messaging_commands.h"
#include "desktop/notifications/notification_commands.h"
#include "desktop/oidc/oidc_commands.h"
#include "desktop/open_channel/open_channel_commands.h"
#include "desktop/plugins/plugin_commands.h"
#include "desktop/presence/presence_commands.h"
#include "desktop/profile/backup_commands.h"
#include "desktop/profile/profile_commands.h"
#include "desktop/server/server_commands.h"
#include "desktop/server/server_requests.h"
#include "desktop/server/update_commands.h"
#include "desktop/session/session_commands.h"
#include "desktop/startup/startup_commands.h"
#include "desktop/sync/sync_commands.h"
#include "desktop/sync_state/sync_state_commands.h"
#include "desktop/trust/trust_commands.h"
#include "desktop/user_settings/user_settings_commands.h"
#include "desktop/window/window_commands.h"
#include "desktop/workspaces/custom_emoji_commands.h"
#include "desktop/workspaces/invitation_commands.h"
#include "desktop/workspaces/leave_and_report_commands.h"
#include "desktop/workspaces/open_channel_admin_commands.h"
#include "desktop/workspaces/org_commands.h"
#include "desktop/workspaces/workspace_commands.h"
#include "desktop/workspaces/workspace_member_commands.h"

namespace velnor::desktop {

// The list is a static local: the first call builds it, calls arriving meanwhile on other threads
// wait for that, and later calls answer the same one. Being const, it never grows, so its storage
// doesn't move under spans already handed out. Names are not compared between areas here; rows go
// on as they were declared, in the order of the lines.
std::span<const std::span<const CommandRow>> program_command_areas() {
  // One line per area, each naming the rows declared beside that area's commands.
  static const std::vector<std::span<const CommandRow>> areas = {
      server_command_rows(),
      profile_command_rows(),
      session_command_rows(),
      event_command_rows(),
      interface_command_rows(),
      startup_command_rows(),
      file_command_rows(),
      blob_command_rows(),
      link_command_rows(),
      oidc_command_rows(),
      notification_command_rows(),
      sync_command_rows(),
      mcp_command_rows(),
      server_request_command_rows(),
      backup_command_rows(),
      update_command_rows(),
      messaging_command_rows(),
      conversation_command_rows(),
      presence_command_rows(),
      workspace_command_rows(),
      workspace_member_command_rows(),
      invitation_command_rows(),
      open_channel_admin_command_rows(),
      leave_and_report_command_rows(),
      org_command_rows(),
      custom_emoji_command_rows(),
      directory_command_rows(),
      plugin_command_rows(),
      open_channel_command_rows(),
      assistant_command_rows(),
      user_settings_command_rows(),
      sync_state_command_rows(),
      trust_command_rows(),
      account_command_rows(),
      registration_command_rows(),
      recovery_command_rows(),
      window_command_rows(),
      clipboard_command_rows(),
      huddle_call_command_rows(),
      location_command_rows(),
  };
  // The answer is only a pointer and a length into the vector's storage. With a vector that was
  // not static it would dangle as soon as the function returned.
  return areas;
}

}  // namespace velnor::desktop
