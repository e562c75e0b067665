#pragma once
// A workspace's custom emoji (a name and an image each) and its member directory: emoji set, listed and
// deleted per workspace; the directory listed with the caller's rights over it, and a user hidden from it
// or shown again. The server holds and enforces all of it; each operation is one request and one reply
// (checked_reply.h) and the core keeps nothing.
//
// Threading: on the core actor thread, one operation at a time.

#include <string>
#include <vector>

#include "core/api/workspace.h"
#include "core/records/workspace_admin_records.h"

namespace velnor::api::workspace {

/// Sets an emoji. A reply that names another workspace is not the answer.
Op<void> set_custom_emoji(CoreState& state, std::string workspace_id, std::string name, std::string image);
/// The emoji as the server lists them. A list whose entries name another workspace is not the answer.
Op<std::vector<proto::CustomEmoji>> list_custom_emojis(CoreState& state, std::string workspace_id);
/// Deletes an emoji. A reply that names another workspace is not the answer.
Op<void> delete_custom_emoji(CoreState& state, std::string workspace_id, std::string name);

/// The workspace's directory. A directory of another workspace is not the answer.
Op<WorkspaceDirectoryView> list_workspace_directory(CoreState& state, std::string workspace_id);
/// Hides a user from the directory (true) or shows the user again (false).
Op<void> set_directory_hidden(CoreState& state, std::string workspace_id, std::string user_id, bool hidden);

}  // namespace velnor::api::workspace
