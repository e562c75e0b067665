/*
 * Each operation here builds one client frame, sends it through a helper of checked_reply.h and
 * unwraps the typed reply into the caller's value. A failed exchange is passed up as the error it
 * came with. Where the type of the reply is not enough to tell an answer from something else, a
 * matcher looks into its content.
 */
#include "core/api/join_requests.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/api/checked_reply.h"

namespace velnor::api::workspace {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

Op<std::uint64_t> request_join(CoreState& state, std::string slug, std::string message) {
  proto::ClientFrame request = client_frame(proto::RequestJoinRequest{std::move(slug), std::move(message)});
  auto reply = co_await request_checked<proto::JoinRequestQueued>(state, std::move(request), "request join");
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return reply->request_id;
}

Op<std::vector<proto::JoinRequest>> list_join_requests(CoreState& state, std::string workspace_id) {
  // The view points into the coroutine's own parameter and is read by the matcher while the reply
  // is awaited. That is why the request below copies workspace_id: moving it would empty the text
  // being compared.
  const std::string_view asked = workspace_id;
  auto of_workspace = match_kind_if<proto::JoinRequestList>([asked](const proto::JoinRequestList& list) {
    // One entry of another workspace rejects the whole list: asked for "w1", a list with "w1" and
    // "w2" is not taken. An empty list names nobody else and is accepted.
    return std::none_of(list.requests.begin(), list.requests.end(),
                        [asked](const proto::JoinRequest& r) { return names_another(r.workspace_id, asked); });
  });
  proto::ClientFrame request = client_frame(proto::ListJoinRequestsRequest{workspace_id});
  auto reply = co_await request_reply(state, std::move(request), "list join requests", of_workspace);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->requests);
}

Op<void> decide_join_request(CoreState& state, std::uint64_t request_id, bool approve) {
  proto::ClientFrame request = client_frame(proto::DecideJoinRequestRequest{request_id, approve});
  auto reply = co_await request_checked<proto::JoinRequestDecided>(state, std::move(request), "decide join request");
  if (!reply) co_return unexpected(std::move(reply).error());
  // The reply carries nothing the caller needs; its arrival without an error is the success.
  co_return CoreResult<void>{};
}

Op<std::vector<proto::JoinableWorkspace>> list_joinable_workspaces(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListJoinableWorkspacesRequest{});
  // The request names no workspace, so there is nothing to compare and the reply's type alone
  // decides.
  auto reply = co_await request_reply(state, std::move(request), "list joinable workspaces",
                                      match_kind<proto::JoinableWorkspaceList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->workspaces);
}

}  // namespace velnor::api::workspace
