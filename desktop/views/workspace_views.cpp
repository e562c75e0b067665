#include "desktop/views/workspace_views.h"

namespace velnor::desktop {

WorkspaceList workspace_list_view(velnor::WorkspaceList&& stored) {
  WorkspaceList view;
  view.workspaces.reserve(stored.workspaces.size());
  for (WorkspaceInfo& w : stored.workspaces) view.workspaces.push_back(Workspace{std::move(w)});
  view.active_id = std::move(stored.active_id);
  return view;
}

}  // namespace velnor::desktop
