/*
 * Each operation builds a request, awaits one reply and reduces it to a plain result or an error.
 * Where the reply can be tied to a workspace, a matcher decides which frame counts as the answer.
 * These matchers hold a view of the coroutine's own workspace_id parameter, so that string has to
 * stay alive and unchanged until the reply is in.
 */
#include "core/api/emoji_and_directory.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/api/checked_reply.h"

namespace velnor::api::workspace {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

// Shared by setting and deleting, as both are answered by a CustomEmojiSet. The matcher keeps only
// a view, so the caller's string must outlive it.
auto emoji_set_of(std::string_view asked) {
  return match_kind_if<proto::CustomEmojiSet>(
      [asked](const proto::CustomEmojiSet& r) { return !names_another(r.workspace_id, asked); });
}

}  // namespace

Op<void> set_custom_emoji(CoreState& state, std::string workspace_id, std::string name, std::string image) {
  auto of_workspace = emoji_set_of(workspace_id);
  // workspace_id is copied into the request while name and image are moved: moving it would change
  // the string that the matcher still looks at.
  proto::ClientFrame request =
      client_frame(proto::SetCustomEmojiRequest{workspace_id, std::move(name), std::move(image)});
  auto reply = co_await request_checked<proto::CustomEmojiSet>(state, std::move(request), "set custom emoji",
                                                               of_workspace);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return CoreResult<void>{};
}

Op<std::vector<proto::CustomEmoji>> list_custom_emojis(CoreState& state, std::string workspace_id) {
  const std::string_view asked = workspace_id;
  auto of_workspace = match_kind_if<proto::CustomEmojiList>([asked](const proto::CustomEmojiList& list) {
    // A single entry of another workspace rules out the whole list. An empty list names no
    // workspace and is accepted.
    return std::none_of(list.emojis.begin(), list.emojis.end(),
                        [asked](const proto::CustomEmoji& e) { return names_another(e.workspace_id, asked); });
  });
  proto::ClientFrame request = client_frame(proto::ListCustomEmojisRequest{workspace_id});
  auto reply = co_await request_reply(state, std::move(request), "list custom emojis", of_workspace);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->emojis);
}

Op<void> delete_custom_emoji(CoreState& state, std::string workspace_id, std::string name) {
  auto of_workspace = emoji_set_of(workspace_id);
  // As in set_custom_emoji, only the name may be moved, because the matcher still reads
  // workspace_id.
  proto::ClientFrame request = client_frame(proto::DeleteCustomEmojiRequest{workspace_id, std::move(name)});
  auto reply = co_await request_checked<proto::CustomEmojiSet>(state, std::move(request), "delete custom emoji",
                                                               of_workspace);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return CoreResult<void>{};
}

Op<WorkspaceDirectoryView> list_workspace_directory(CoreState& state, std::string workspace_id) {
  const std::string_view asked = workspace_id;
  auto of_workspace = match_kind_if<proto::WorkspaceDirectory>(
      [asked](const proto::WorkspaceDirectory& d) { return !names_another(d.workspace_id, asked); });
  proto::ClientFrame request = client_frame(proto::ListWorkspaceDirectoryRequest{workspace_id});
  auto reply = co_await request_checked<proto::WorkspaceDirectory>(state, std::move(request),
                                                                   "list workspace directory", of_workspace);
  if (!reply) co_return unexpected(std::move(reply).error());
  // The workspace id in the view is the one the reply carries, not the one asked for.
  co_return WorkspaceDirectoryView{std::move(reply->workspace_id), std::move(reply->entries), reply->can_manage,
                                   reply->restrict_opt_out};
}

Op<void> set_directory_hidden(CoreState& state, std::string workspace_id, std::string user_id, bool hidden) {
  // No matcher looks at workspace_id here, so it can be moved into the request along with the user
  // id.
  proto::ClientFrame request =
      client_frame(proto::SetDirectoryHiddenRequest{std::move(workspace_id), std::move(user_id), hidden});
  // The reply serves only as an acknowledgement, and its result is passed on as it is.
  auto done = co_await request_acknowledged<proto::DirectoryHiddenSet>(state, std::move(request),
                                                                       "set directory hidden");
  co_return done;
}

}  // namespace velnor::api::workspace
