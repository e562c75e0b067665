// Arms of the conversation commands: leaving and deleting conversations, presence and typing, plugin signals and
// huddle rings.

#include <utility>

#include "core/api/leave_and_delete.h"
#include "core/api/peer_signals.h"
#include "core/api/presence.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace open_channel = api::open_channel;

boost::asio::awaitable<bool> dispatch_conversations(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::DeleteConversation: {
      auto& p = cmd.as<DeleteConversation>();
      auto deleted = co_await api::conversations::delete_conversation(state, std::move(p.conv));
      answer_result(p, std::move(deleted));
      co_return true;
    }
    case CommandKind::LeaveChannel: {
      auto& p = cmd.as<LeaveChannel>();
      auto left = co_await api::conversations::leave_channel(state, std::move(p.conv));
      answer_result(p, std::move(left));
      co_return true;
    }
    case CommandKind::ListPresence: {
      auto& p = cmd.as<ListPresence>();
      auto online = co_await open_channel::list_presence(state, std::move(p.conversation));
      answer_result(p, std::move(online));
      co_return true;
    }
    case CommandKind::ListUserPresence: {
      auto& p = cmd.as<ListUserPresence>();
      auto entries = co_await open_channel::list_user_presence(state, std::move(p.users));
      answer_result(p, std::move(entries));
      co_return true;
    }
    case CommandKind::GetPresenceSettings: {
      auto& p = cmd.as<GetPresenceSettings>();
      auto settings = co_await open_channel::get_presence_settings(state);
      answer_result(p, std::move(settings));
      co_return true;
    }
    case CommandKind::SetPresenceMode: {
      auto& p = cmd.as<SetPresenceMode>();
      auto settings = co_await open_channel::set_presence_mode(state, std::move(p.mode));
      answer_result(p, std::move(settings));
      co_return true;
    }
    case CommandKind::SetAwayTimeout: {
      auto& p = cmd.as<SetAwayTimeout>();
      auto settings = co_await open_channel::set_away_timeout(state, p.minutes);
      answer_result(p, std::move(settings));
      co_return true;
    }
    case CommandKind::SelfPresence: {
      auto& p = cmd.as<SelfPresence>();
      auto other_active = co_await open_channel::self_presence(state, p.focused, p.snoozed);
      answer_result(p, std::move(other_active));
      co_return true;
    }
    case CommandKind::SendTyping: {
      auto& p = cmd.as<SendTyping>();
      auto sent = co_await open_channel::send_typing(state, std::move(p.conv));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::SendPluginSignal: {
      auto& p = cmd.as<SendPluginSignal>();
      auto sent = co_await open_channel::send_plugin_signal(state, std::move(p.conv), std::move(p.plugin_id),
                                                            std::move(p.to_user), std::move(p.payload));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::HuddleRing: {
      auto& p = cmd.as<HuddleRing>();
      auto sent = co_await open_channel::huddle_ring(state, std::move(p.conv));
      answer_result(p, std::move(sent));
      co_return true;
    }
    default:
      co_return false;
  }
}

}  // namespace velnor::dispatch
