// Arms of the conversation commands: direct, group and unsecured conversations with their consent and
// reachability, encrypted channels, the conversation list (with the identity, names and profiles it brought)
// and the stored order, leaving and deleting, presence and typing, plugin signals and huddle rings.

#include <utility>
#include <vector>

#include "core/api/channels.h"
#include "core/api/conversation_list.h"
#include "core/api/conversations.h"
#include "core/api/direct_messages.h"
#include "core/api/leave_and_delete.h"
#include "core/api/local_state.h"
#include "core/api/peer_signals.h"
#include "core/api/presence.h"
#include "core/api/unsecured_dms.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace conversations = api::conversations;
namespace open_channel = api::open_channel;

namespace {

commands::Reachability reachability_reply(velnor::Reachability r) {
  return {std::move(r.user_id), r.has_secure_device, r.accepts_unsecured, r.is_known};
}

boost::asio::awaitable<void> list_conversations_arm(ListConversations& p, CoreState& state) {
  auto listed = co_await conversations::list_conversations(state);
  // The identity, names and profiles are read only once the list is in: it is what replaces them.
  answer_result(p, std::move(listed), [&](std::vector<ConvMeta>&& records) {
    return SyncSnapshot{core_self_user_id(state), std::move(records), state.display_names.get(),
                        core_local_snapshot_205(state)};
  });
}

}  // namespace

constinit const AreaArms<CommandArea::conversation> kConversationArms = area_arms<CommandArea::conversation>({
    row<OpenDm, &conversations::open_dm>(),
    row<OpenUnsecuredDm, &conversations::open_unsecured_dm>(),
    row<AcceptUnsecuredDm, &conversations::accept_unsecured_dm>(),
    row<UserReachability, &conversations::user_reachability, &reachability_reply>(),
    row<OpenGroupDm, &conversations::open_group_dm>(),
    row<CreateChannel, &conversations::create_channel>(),
    row<AddToChannel, &conversations::add_to_channel>(),
    row<ListConversationOrder, &conversations::list_conversation_order>(),
    row<ListConversations, &list_conversations_arm>(),
    row<UpdateTopic, &conversations::update_topic>(),
    row<DeleteConversation, &conversations::delete_conversation>(),
    row<LeaveChannel, &conversations::leave_channel>(),
    row<ListPresence, &open_channel::list_presence>(),
    row<ListUserPresence, &open_channel::list_user_presence>(),
    row<GetPresenceSettings, &open_channel::get_presence_settings>(),
    row<SetPresenceMode, &open_channel::set_presence_mode>(),
    row<SetAwayTimeout, &open_channel::set_away_timeout>(),
    row<SelfPresence, &open_channel::self_presence>(),
    row<SendTyping, &open_channel::send_typing>(),
    row<SendPluginSignal, &open_channel::send_plugin_signal>(),
    row<HuddleRing, &open_channel::huddle_ring>(),
});

}  // namespace velnor::dispatch
