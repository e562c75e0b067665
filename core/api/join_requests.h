#pragma once
// Join requests: asking to join a workspace by its slug, listing and deciding a workspace's requests, and
// the workspaces open to joining. The server keeps the requests and their decisions; each operation is
// one request and one reply (checked_reply.h). Statuses and join policies are the server's texts and
// pass through unread.
//
// Threading: on the core actor thread, one operation at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "core/api/workspace.h"

namespace velnor::api::workspace {

/// The new request's id (0 when the server gives none).
Op<std::uint64_t> request_join(CoreState& state, std::string slug, std::string message);
/// The workspace's join requests as the server lists them. A list whose entries name another workspace
/// is not the answer.
Op<std::vector<proto::JoinRequest>> list_join_requests(CoreState& state, std::string workspace_id);
/// Approves or rejects a request; a rejection sends the request id alone.
Op<void> decide_join_request(CoreState& state, std::uint64_t request_id, bool approve);
Op<std::vector<proto::JoinableWorkspace>> list_joinable_workspaces(CoreState& state);

}  // namespace velnor::api::workspace
