/*
 * Carries out the workspace requests and turns the user's own listing into WorkspaceInfo records.
 * The operations share one shape: build the frame, await the reply, return its error or move the
 * payload out. Listing the user's workspaces does more, since its result also goes to the plugin
 * cache, the store and the workspace cache in CoreState. The changing operations touch none of
 * these, so a caller who needs fresh records has to list again.
 */
#include "core/api/workspace.h"

#include <utility>

#include "core/api/checked_reply.h"
#include "core/api/local_state.h"

namespace velnor {

// Takes the message by value so that its strings and lists can be moved rather than copied. The
// mapping is written out by hand: a field added to both types stays at its default in the record
// until it gets a line here.
WorkspaceInfo workspace_info_from(proto::Workspace ws) {
  WorkspaceInfo info;
  info.id = std::move(ws.id);
  info.slug = std::move(ws.slug);
  info.name = std::move(ws.name);
  info.icon = std::move(ws.icon);
  info.restrict_create_public = ws.restrict_create_public;
  info.restrict_create_private = ws.restrict_create_private;
  info.restrict_invite_member = ws.restrict_invite_member;
  info.restrict_invite_guest = ws.restrict_invite_guest;
  info.your_role = std::move(ws.your_role);
  info.directory_enabled = ws.directory_enabled;
  info.restrict_directory_opt_out = ws.restrict_directory_opt_out;
  info.enabled_plugins = std::move(ws.enabled_plugins);
  info.auto_join_all_users = ws.auto_join_all_users;
  info.auto_join_domains = std::move(ws.auto_join_domains);
  info.auto_join_mode = std::move(ws.auto_join_mode);
  info.join_policy = std::move(ws.join_policy);
  return info;
}

}  // namespace velnor

// Each request is built into a local before it is awaited, and each result is awaited into a local before
// it is returned: GCC 12 destroys the temporaries of a co_await expression's operands twice.

namespace velnor::api::workspace {

Op<WorkspaceList> list_workspaces(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListWorkspacesRequest{});
  // Matched by message type alone, as the request names no workspace that a reply could be
  // compared with.
  auto reply = co_await request_reply(state, std::move(request), "list workspaces", match_kind<proto::WorkspaceList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  WorkspaceList list;
  list.workspaces.reserve(reply->workspaces.size());
  // Moves each entry out of the reply, so `reply->workspaces` must not be read for its contents
  // after this loop; `active_id` is separate and still intact.
  for (proto::Workspace& ws : reply->workspaces) list.workspaces.push_back(workspace_info_from(std::move(ws)));
  list.active_id = std::move(reply->active_id);

  // Runs before the store is awaited, so the plugins are recorded whatever the store answers, and
  // `list` is still complete when it is read.
  cache_workspace_plugins(state, list.workspaces);
  // The listing stands whether or not the profile keeps it.
  auto stored = co_await state.store->set_workspaces(list.workspaces, list.active_id);
  (void)stored;
  // Copies the list, because the same object is returned to the caller on the next line. It is the
  // full pair of workspaces and active id, so entries the server no longer lists drop out of the
  // cache.
  state.workspace_cache.set(list);
  co_return list;
}

// Returns just the id: the new workspace is not added to the cached list or the store here, and
// list_workspaces is what brings its full record.
Op<std::string> create_workspace(CoreState& state, std::string slug, std::string name, std::string icon) {
  proto::ClientFrame request = client_frame(proto::CreateWorkspaceRequest{std::move(slug), std::move(name), std::move(icon)});
  auto reply = co_await request_checked<proto::WorkspaceCreated>(state, std::move(request), "create workspace");
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->id);
}

// The caller fills in the whole request message and it is sent as given. The cached WorkspaceInfo
// also holds settings such as `restrict_invite_member`, and this call leaves them at their old
// values even after a success.
Op<void> set_workspace_settings(CoreState& state, proto::SetWorkspaceSettingsRequest settings) {
  proto::ClientFrame request = client_frame(std::move(settings));
  auto done = co_await request_acknowledged<proto::WorkspaceSettingsSet>(state, std::move(request),
                                                                         "set workspace settings");
  co_return done;
}

// Serves both directions: `archived` true archives the workspace and false takes it out of the
// archive, with the same acknowledgement type for either.
Op<void> set_workspace_archived(CoreState& state, std::string workspace_id, bool archived) {
  proto::ClientFrame request = client_frame(proto::SetWorkspaceArchivedRequest{std::move(workspace_id), archived});
  auto done = co_await request_acknowledged<proto::WorkspaceArchivedSet>(state, std::move(request),
                                                                         "set workspace archived");
  co_return done;
}

// A workspace without channels gives an empty vector, which is a success; callers should test the
// result for an error and not for emptiness.
Op<std::vector<proto::WorkspaceChannel>> list_workspace_channels(CoreState& state, std::string workspace_id) {
  proto::ClientFrame request = client_frame(proto::ListWorkspaceChannelsRequest{std::move(workspace_id)});
  auto reply = co_await request_reply(state, std::move(request), "list workspace channels",
                                      match_kind<proto::WorkspaceChannelList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->channels);
}

// As with the settings, the message goes out unaltered and the cached `join_policy` and auto-join
// fields are not updated from it.
Op<void> set_workspace_join_rules(CoreState& state, proto::SetWorkspaceJoinRulesRequest rules) {
  proto::ClientFrame request = client_frame(std::move(rules));
  auto done = co_await request_acknowledged<proto::WorkspaceJoinRulesSet>(state, std::move(request),
                                                                          "set workspace join rules");
  co_return done;
}

// Returns the server's OrgWorkspace entries as they are. They are not converted to WorkspaceInfo
// and do not enter the workspace cache, which holds the user's own list.
Op<std::vector<proto::OrgWorkspace>> list_all_workspaces(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListAllWorkspacesRequest{});
  auto reply = co_await request_checked<proto::OrgWorkspaceList>(state, std::move(request), "list all workspaces");
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->workspaces);
}

}  // namespace velnor::api::workspace
