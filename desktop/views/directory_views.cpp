/*
 * Rebuilds the core's listing as the interface's SyncSnapshot, emptying both arguments as it goes.
 * Conversation records, names and profiles are moved, while the map keys are copied.
 */
#include "desktop/views/directory_views.h"

#include <utility>

namespace velnor::desktop {

SyncSnapshot sync_snapshot_view(commands::SyncSnapshot&& listing,
                                commands::TextMap<commands::TextMap<proto::WorkspaceProfile>>&& workspace_profiles) {
  SyncSnapshot out;
  out.self_user = std::move(listing.self_user);
  out.conversations.reserve(listing.conversations.size());
  for (ConvMeta& meta : listing.conversations) out.conversations.push_back(conv_meta_view(std::move(meta)));
  for (auto& [user, name] : listing.display_names) out.display_names.emplace(user, std::move(name));
  for (auto& [user, profile] : listing.profiles) out.profiles.emplace(user, std::move(profile));
  for (auto& [workspace, users] : workspace_profiles) {
    // Indexing creates the entry even when the workspace has no users, so such a workspace stays
    // in the result with an empty map.
    auto& views = out.workspace_profiles[workspace];
    for (auto& [user, p] : users) {
      views.emplace(user, WorkspaceProfileView{std::move(p.display_name), std::move(p.profile).value_or(UserProfileView{})});
    }
  }
  return out;
}

}  // namespace velnor::desktop
