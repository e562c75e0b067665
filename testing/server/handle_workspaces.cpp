// Workspaces with their members' roles and their plugins.

#include <algorithm>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

bool can_manage(const WorkspaceRecord& ws, const std::string& user_id) {
  auto role = ws.roles.find(user_id);
  return role != ws.roles.end() && (role->second == "owner" || role->second == "admin");
}

}  // namespace

void handle(Exchange& ex, const proto::ListWorkspacesRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceList list;
  for (const auto& [id, ws] : ex.state.workspaces) {
    auto role = ws.roles.find(device->user_id);
    if (role == ws.roles.end()) continue;
    proto::Workspace info = ws.info;
    info.your_role = role->second;
    list.workspaces.push_back(std::move(info));
  }
  if (!list.workspaces.empty()) list.active_id = list.workspaces.front().id;
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::CreateWorkspaceRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  if (r.name.empty()) {
    ex.reply(proto::WorkspaceCreated{.error = "name_required"});
    return;
  }
  const bool taken = !r.slug.empty() && std::any_of(ex.state.workspaces.begin(), ex.state.workspaces.end(),
                                                     [&](const auto& w) { return w.second.info.slug == r.slug; });
  if (taken) {
    ex.reply(proto::WorkspaceCreated{.error = "slug_taken"});
    return;
  }
  WorkspaceRecord ws;
  ws.info.id = ex.new_id("ws-");
  ws.info.slug = r.slug;
  ws.info.name = r.name;
  ws.info.icon = r.icon;
  ws.roles[device->user_id] = "owner";
  const std::string id = ws.info.id;
  ex.state.workspaces.emplace(id, std::move(ws));
  ex.reply(proto::WorkspaceCreated{.id = id});
}

void handle(Exchange& ex, const proto::SetWorkspacePluginRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspacePluginSet out{.workspace_id = r.workspace_id, .plugin_id = r.plugin_id, .enabled = r.enabled};
  auto ws = ex.state.workspaces.find(r.workspace_id);
  if (ws == ex.state.workspaces.end()) {
    out.error = "not_found";
  } else if (!can_manage(ws->second, device->user_id)) {
    out.error = "not_authorized";
  } else if (r.plugin_id.empty()) {
    out.error = "missing_plugin";
  } else {
    auto& plugins = ws->second.info.enabled_plugins;
    auto at = std::find(plugins.begin(), plugins.end(), r.plugin_id);
    if (r.enabled && at == plugins.end()) plugins.push_back(r.plugin_id);
    if (!r.enabled && at != plugins.end()) plugins.erase(at);
  }
  ex.reply(std::move(out));
}

}  // namespace velnor::test_server
