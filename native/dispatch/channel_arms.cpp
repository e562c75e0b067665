// Arms of the conversation list and the channel commands: listing and synchronising conversations (with
// the identity, names and profiles the list brought), the per-workspace profiles, and creating channels,
// adding a user to one and setting a topic.

#include <utility>

#include "core/api/channels.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace conversations = api::conversations;

boost::asio::awaitable<bool> dispatch_channels(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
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
