/*
 * Sends the user's display name and profiles to the server, and returns success or the error of
 * the exchange. The account-wide profile goes out as given, while a workspace profile is first
 * brought into the form the server is to receive.
 */
#include "core/api/workspace_profiles.h"

#include <utility>

#include "core/api/checked_reply.h"

namespace velnor::api::workspace {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

Op<void> set_display_name(CoreState& state, std::string display_name) {
  proto::ClientFrame request = client_frame(proto::SetDisplayNameRequest{std::move(display_name)});
  auto done = co_await request_acknowledged<proto::DisplayNameSet>(state, std::move(request), "set display name");
  co_return done;
}

Op<void> set_profile(CoreState& state, proto::UserProfile profile) {
  proto::ClientFrame request = client_frame(proto::SetProfileRequest{std::move(profile)});
  auto done = co_await request_acknowledged<proto::ProfileSet>(state, std::move(request), "set profile");
  co_return done;
}

Op<void> set_workspace_profile(CoreState& state, std::string workspace_id,
                               std::optional<proto::WorkspaceProfile> profile) {
  // An absent profile skips this block and goes out absent, which is the request to clear it;
  // creating one here would turn clearing into setting.
  if (profile) {
    // `shown` refers into `profile` itself, so the four writes below reach the message, and they
    // must stay ahead of the move into the request. A missing nested profile is created empty
    // first.
    proto::UserProfile& shown = profile->profile ? *profile->profile : profile->profile.emplace();
    shown.not_findable = false;
    shown.hide_read_receipts = false;
    shown.not_in_directory = false;
    shown.no_unsecured_dms = false;
  }
  proto::ClientFrame request = client_frame(proto::SetWorkspaceProfileRequest{std::move(workspace_id), std::move(profile)});
  auto done =
      co_await request_acknowledged<proto::WorkspaceProfileSet>(state, std::move(request), "set workspace profile");
  co_return done;
}

}  // namespace velnor::api::workspace
