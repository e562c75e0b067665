/*
 * Sends one search request and moves the matches out of its reply unchanged; a failed exchange
 * returns its error, while a search that finds nobody succeeds with an empty vector.
 */
#include "core/api/user_search.h"

#include <utility>

#include "core/api/checked_reply.h"

namespace velnor::api::workspace {

Op<std::vector<proto::UserMatch>> search_users(CoreState& state, std::string workspace_id, std::string query) {
  proto::ClientFrame request = client_frame(proto::SearchUsersRequest{std::move(workspace_id), std::move(query)});
  auto reply = co_await request_checked<proto::UserSearchResult>(state, std::move(request), "search users");
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->matches);
}

}  // namespace velnor::api::workspace
