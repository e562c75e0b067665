#include "desktop/wire/profile_snapshot.h"

#include <utility>

#include "native/commands/request_helpers.h"

namespace velnor::desktop {

boost::asio::awaitable<Result<ProfileSnapshot, std::string>> wire_core_request(std::string device_id, AppState& state) {
  ProfileSnapshot snap;
  snap.device_id = std::move(device_id);
  {
    auto tx = state.core_sender();
    if (!tx) co_return unexpected(std::move(tx).error());
    auto order = co_await request_command<commands::ListConversationOrder>(*tx);
    if (!order) co_return unexpected(std::move(order).error());
    snap.conversations = std::move(*order);
  }
  {
    auto tx = state.core_sender();
    if (!tx) co_return unexpected(std::move(tx).error());
    auto metas = co_await request_conversation_meta_snapshot(*tx);
    if (!metas) co_return unexpected(std::move(metas).error());
    snap.self_user = std::move(metas->self_user_id);
    snap.metas.reserve(metas->conversations.size());
    for (ConvMeta& m : metas->conversations) snap.metas.push_back(conv_meta_view(std::move(m)));
    for (auto& [user, name] : metas->display_names) snap.display_names.emplace(user, std::move(name));
  }
  {
    auto tx = state.core_sender();
    if (!tx) co_return unexpected(std::move(tx).error());
    auto workspaces = co_await request_command<commands::CachedWorkspaces>(*tx);
    if (!workspaces) co_return unexpected(std::move(workspaces).error());
    if (*workspaces) snap.workspaces = workspace_list_view(std::move(**workspaces));
  }
  co_return snap;
}

boost::asio::awaitable<Result<ProfileSnapshot, std::string>> wire_command_body(std::string device_id, AppState& state) {
  auto snap = co_await wire_core_request(std::move(device_id), state);
  if (snap) state.store_snapshot(*snap);
  co_return snap;
}

}  // namespace velnor::desktop
