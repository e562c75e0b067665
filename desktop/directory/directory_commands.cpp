#include "desktop/directory/directory_commands.h"

#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "desktop/assistant/assistant_state.h"
#include "desktop/road/core_road.h"
#include "desktop/state/app_state.h"
#include "desktop/views/assistant_views.h"
#include "desktop/views/directory_views.h"
#include "native/commands/core_commands.h"
#include "native/commands/request_helpers.h"

namespace velnor::desktop {

/// The arguments of set_workspace_profile: all ten are read, whatever `clear` says.
struct WorkspaceProfileArgs {
  std::string workspace_id;
  bool clear = false;
  std::string display_name;
  std::string status_emoji;
  std::string status_text;
  std::string timezone;
  std::string phone;
  bool contact_visible = false;
  std::string avatar;
  std::string title;
};

namespace {

using road::arg;
namespace c = commands;

constexpr json::Field<c::SetDisplayName> kSetDisplayNameArgs[] = {
    arg<&c::SetDisplayName::display_name>("displayName"),
};
constexpr json::Field<c::SetProfile> kSetProfileArgs[] = {
    arg<&c::SetProfile::status_emoji>("statusEmoji"),
    arg<&c::SetProfile::status_text>("statusText"),
    arg<&c::SetProfile::timezone>("timezone"),
    arg<&c::SetProfile::phone>("phone"),
    arg<&c::SetProfile::contact_visible>("contactVisible"),
    arg<&c::SetProfile::avatar>("avatar"),
    arg<&c::SetProfile::not_findable>("notFindable"),
    arg<&c::SetProfile::hide_read_receipts>("hideReadReceipts"),
    arg<&c::SetProfile::not_in_directory>("notInDirectory"),
    arg<&c::SetProfile::title>("title"),
    arg<&c::SetProfile::no_unsecured_dms>("noUnsecuredDms"),
};
constexpr json::Field<WorkspaceProfileArgs> kSetWorkspaceProfileArgs[] = {
    arg<&WorkspaceProfileArgs::workspace_id>("workspaceId"),
    arg<&WorkspaceProfileArgs::clear>("clear"),
    arg<&WorkspaceProfileArgs::display_name>("displayName"),
    arg<&WorkspaceProfileArgs::status_emoji>("statusEmoji"),
    arg<&WorkspaceProfileArgs::status_text>("statusText"),
    arg<&WorkspaceProfileArgs::timezone>("timezone"),
    arg<&WorkspaceProfileArgs::phone>("phone"),
    arg<&WorkspaceProfileArgs::contact_visible>("contactVisible"),
    arg<&WorkspaceProfileArgs::avatar>("avatar"),
    arg<&WorkspaceProfileArgs::title>("title"),
};

// Clearing sends the workspace id alone. Otherwise the profile carries the arguments; the four flags that
// only the account-wide profile can set stay false.
Result<c::SetWorkspaceProfile, std::string> workspace_profile_payload(std::string_view command,
                                                                      const platform::Payload& payload) {
  auto args = shell::read_args_with<WorkspaceProfileArgs>(command, payload, kSetWorkspaceProfileArgs);
  if (!args) return unexpected(std::move(args).error());
  c::SetWorkspaceProfile p;
  p.workspace_id = std::move(args->workspace_id);
  if (!args->clear) {
    proto::UserProfile profile;
    profile.status_emoji = std::move(args->status_emoji);
    profile.status_text = std::move(args->status_text);
    profile.timezone = std::move(args->timezone);
    profile.phone = std::move(args->phone);
    profile.contact_visible = args->contact_visible;
    profile.avatar = std::move(args->avatar);
    profile.title = std::move(args->title);
    p.profile = proto::WorkspaceProfile{std::move(args->display_name), std::move(profile)};
  }
  return p;
}

// The listing first: the core fills its copy of the workspace profiles while it lists, and the second
// command only reads that copy. The assistant is told only once both answers are in, so a failure leaves
// its directory as it was, and the answer is the whole snapshot or one error.
boost::asio::awaitable<Result<SyncSnapshot, std::string>> sync_conversations(shell::CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  auto sender = (*state)->core_sender();
  if (!sender) co_return unexpected(std::move(sender).error());
  auto listing = co_await request_list_conversations(*sender);
  if (!listing) co_return unexpected(std::move(listing).error());
  sender = (*state)->core_sender();
  if (!sender) co_return unexpected(std::move(sender).error());
  auto profiles = co_await request_command<c::WorkspaceProfiles>(*sender);
  if (!profiles) co_return unexpected(std::move(profiles).error());
  SyncSnapshot snapshot = sync_snapshot_view(std::move(*listing), std::move(*profiles));
  const auto assistant = ctx.app.state.get<AssistantState>();
  update_assistant_directory(assistant.get(), snapshot.self_user, snapshot.conversations);
  co_return snapshot;
}

constexpr shell::CommandRow kDirectoryRows[] = {
    shell::task_command<&sync_conversations>("sync_conversations"),
    core_command<kSetDisplayNameArgs>("set_display_name"),
    core_command<kSetProfileArgs>("set_profile"),
    built_core_command<&workspace_profile_payload>("set_workspace_profile"),
};

}  // namespace

std::span<const shell::CommandRow> directory_command_rows() { return kDirectoryRows; }

}  // namespace velnor::desktop
