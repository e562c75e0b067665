#pragma once
// The workspace operations: the user's workspaces with the active one, creating a workspace, its
// settings, archiving, its channels, its join rules, and every workspace of the organisation. Each is one
// request and one reply (checked_reply.h); only the listing of the user's workspaces leaves something
// behind: the plugins each workspace enables, the stored list and the cached copy.
//
// Threading: on the core actor thread, one operation at a time.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/records/workspace_info.h"
#include "core/state/core_state.h"
#include "proto/messages.h"
#include "proto/requests.h"

namespace velnor {

/// The record of one workspace of a listing, field for field.
WorkspaceInfo workspace_info_from(proto::Workspace ws);

}  // namespace velnor

namespace velnor::api::workspace {

template <class T>
using Op = boost::asio::awaitable<CoreResult<T>>;

/// The user's workspaces and the active id, as the server lists them. Once the reply is in, the enabled
/// plugins of each listed workspace are recorded (others keep theirs), the pair is stored (a store failure
/// is dropped) and it replaces the cached pair.
Op<WorkspaceList> list_workspaces(CoreState& state);
/// The new workspace's id, as the server gives it (possibly empty).
Op<std::string> create_workspace(CoreState& state, std::string slug, std::string name, std::string icon);
Op<void> set_workspace_settings(CoreState& state, proto::SetWorkspaceSettingsRequest settings);
Op<void> set_workspace_archived(CoreState& state, std::string workspace_id, bool archived);
Op<std::vector<proto::WorkspaceChannel>> list_workspace_channels(CoreState& state, std::string workspace_id);
Op<void> set_workspace_join_rules(CoreState& state, proto::SetWorkspaceJoinRulesRequest rules);
Op<std::vector<proto::OrgWorkspace>> list_all_workspaces(CoreState& state);

}  // namespace velnor::api::workspace
