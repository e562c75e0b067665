#pragma once
// User search: the users of a workspace that match a query, as the server finds them (how it matches is
// the server's). One request and one reply (checked_reply.h).
//
// Threading: on the core actor thread, one operation at a time.

#include <string>
#include <vector>

#include "core/api/workspace.h"

namespace velnor::api::workspace {

/// The server's matches, unfiltered and in its order.
Op<std::vector<proto::UserMatch>> search_users(CoreState& state, std::string workspace_id, std::string query);

}  // namespace velnor::api::workspace
