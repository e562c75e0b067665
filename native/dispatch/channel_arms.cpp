// Arms of the conversation list and the channel commands: listing and synchronising conversations (with
// the identity, names and profiles the list brought), the per-workspace profiles, and creating channels,
// adding a user to one and setting a topic.

#include <utility>
#include <vector>

#include "core/api/channels.h"
#include "core/api/conversation_list.h"
#include "core/api/local_state.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace conversations = api::conversations;

boost::asio::awaitable<bool> dispatch_channels(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::ListConversations: {
      auto& p = cmd.as<ListConversations>();
      auto listed = co_await conversations::list_conversations(state);
      // The identity, names and profiles are read only once the list is in: it is what replaces them.
      answer_result(p, std::move(listed), [&](std::vector<ConvMeta>&& records) {
        return SyncSnapshot{core_self_user_id(state), std::move(records), state.display_names.get(),
                            core_local_snapshot_205(state)};
      });
      co_return true;
    }
    case CommandKind::WorkspaceProfiles:
      answer(cmd.as<WorkspaceProfiles>(), core_workspace_profiles(state));
      co_return true;
    case CommandKind::CreateChannel: {
      auto& p = cmd.as<CreateChannel>();
      auto id = co_await conversations::create_channel(state, std::move(p.name), std::move(p.workspace_id));
      answer_result(p, std::move(id));
      co_return true;
    }
    case CommandKind::AddToChannel: {
      auto& p = cmd.as<AddToChannel>();
      auto added = co_await conversations::add_to_channel(state, std::move(p.conv), std::move(p.peer));
      answer_result(p, std::move(added));
      co_return true;
    }
    case CommandKind::UpdateTopic: {
      auto& p = cmd.as<UpdateTopic>();
      auto updated = co_await conversations::update_topic(state, std::move(p.conv), std::move(p.topic));
      answer_result(p, std::move(updated));
      co_return true;
    }
    default:
      co_return false;
  }
}

}  // namespace velnor::dispatch
