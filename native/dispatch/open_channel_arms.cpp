// Arms of the open-channel commands: lifecycle and administration, moderation, pins, search and thread
// restructuring, decorations and the public view, and the history, context and attachment pages. Each
// arm carries its payload into its operation and the operation's result (or error text) into its reply.

#include <utility>
#include <vector>

#include "core/api/open_channel.h"
#include "core/api/open_history.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace oc = api::open_channel;

namespace {

// The commands answer records of their own shape; these carry the core's records over field by field.
commands::HistoryPage history_reply(velnor::HistoryPage&& p) {
  return {std::move(p.messages), p.oldest_seq, p.newest_seq, p.has_more};
}
commands::ContextPage context_reply(velnor::ContextPage&& p) {
  return {std::move(p.messages), std::move(p.anchor_id), p.oldest_seq, p.newest_seq, p.has_more_before,
          p.has_more_after};
}
commands::PublicView public_view_reply(velnor::PublicView&& v) { return {v.enabled, std::move(v.token)}; }
commands::TransferResult transfer_reply(velnor::TransferResult&& t) {
  return {std::move(t.dropped), std::move(t.invited)};
}
commands::RerouteResult reroute_reply(velnor::RerouteResult&& r) {
  return {std::move(r.moved_ids), r.moved, std::move(r.root_id)};
}
commands::MergeResult merge_reply(velnor::MergeResult&& m) { return {std::move(m.name), m.moved, m.members_added}; }
commands::ConsolidateResult consolidate_reply(velnor::ConsolidateResult&& c) {
  return {std::move(c.root_id), std::move(c.folded_ids), c.folded};
}
std::vector<commands::SearchHit> search_reply(std::vector<velnor::SearchHit>&& hits) {
  std::vector<commands::SearchHit> out;
  out.reserve(hits.size());
  for (velnor::SearchHit& h : hits) out.push_back({std::move(h.conversation), std::move(h.message)});
  return out;
}

// Lifecycle, administration and moderation.
boost::asio::awaitable<bool> administration(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::CreateOpenChannel: {
      auto& p = cmd.as<CreateOpenChannel>();
      auto result = co_await oc::create_open_channel(state, std::move(p.name), std::move(p.workspace_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::JoinOpenChannel: {
      auto& p = cmd.as<JoinOpenChannel>();
      auto result = co_await oc::join_open_channel(state, std::move(p.conv));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListOpenChannels: {
      auto& p = cmd.as<ListOpenChannels>();
      auto result = co_await oc::list_open_channels(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::LeaveOpenChannel: {
      auto& p = cmd.as<LeaveOpenChannel>();
      auto result = co_await oc::leave_open_channel(state, std::move(p.conv));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::RenameChannel: {
      auto& p = cmd.as<RenameChannel>();
      auto result = co_await oc::rename_channel(state, std::move(p.conv), std::move(p.name));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetOpenChannelArchived: {
      auto& p = cmd.as<SetOpenChannelArchived>();
      auto result = co_await oc::set_open_channel_archived(state, std::move(p.conv), p.archived);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetOpenChannelAdmission: {
      auto& p = cmd.as<SetOpenChannelAdmission>();
      auto result = co_await oc::set_open_channel_admission(state, std::move(p.conv), std::move(p.admission));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetOpenChannelAutoJoin: {
      auto& p = cmd.as<SetOpenChannelAutoJoin>();
      auto result = co_await oc::set_open_channel_auto_join(state, std::move(p.conv), p.auto_join);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::TransferOpenChannel: {
      auto& p = cmd.as<TransferOpenChannel>();
      auto result = co_await oc::transfer_open_channel(state, std::move(p.conv), std::move(p.workspace_id),
                                                       std::move(p.member_policy));
      answer_result(p, std::move(result), transfer_reply);
      break;
    }
    case CommandKind::AddOpenMember: {
      auto& p = cmd.as<AddOpenMember>();
      auto result = co_await oc::add_open_member(state, std::move(p.conv), std::move(p.user_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::RemoveOpenMember: {
      auto& p = cmd.as<RemoveOpenMember>();
      auto result = co_await oc::remove_open_member(state, std::move(p.conv), std::move(p.user_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::MuteMember: {
      auto& p = cmd.as<MuteMember>();
      auto result = co_await oc::mute_member(state, std::move(p.conv), std::move(p.user_id), p.duration_secs,
                                             std::move(p.reason));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::UnmuteMember: {
      auto& p = cmd.as<UnmuteMember>();
      auto result = co_await oc::unmute_member(state, std::move(p.conv), std::move(p.user_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::BlockOpenMember: {
      auto& p = cmd.as<BlockOpenMember>();
      auto result = co_await oc::block_open_member(state, std::move(p.conv), std::move(p.user_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::UnblockOpenMember: {
      auto& p = cmd.as<UnblockOpenMember>();
      auto result = co_await oc::unblock_open_member(state, std::move(p.conv), std::move(p.user_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListBlockedOpenMembers: {
      auto& p = cmd.as<ListBlockedOpenMembers>();
      auto result = co_await oc::list_blocked_open_members(state, std::move(p.conv));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetChannelRole: {
      auto& p = cmd.as<SetChannelRole>();
      auto result = co_await oc::set_channel_role(state, std::move(p.conv), std::move(p.user_id), std::move(p.role));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetChannelMode: {
      auto& p = cmd.as<SetChannelMode>();
      auto result = co_await oc::set_channel_mode(state, std::move(p.conv), p.mods_only, p.thread_only, p.meeting_gated);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetChannelSlowMode: {
      auto& p = cmd.as<SetChannelSlowMode>();
      auto result = co_await oc::set_channel_slow_mode(state, std::move(p.conv), p.slow_mode_secs);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::TransferChannelOwnership: {
      auto& p = cmd.as<TransferChannelOwnership>();
      auto result = co_await oc::transfer_channel_ownership(state, std::move(p.conv), std::move(p.user_id),
                                                            std::move(p.retain_role));
      answer_result(p, std::move(result));
      break;
    }
    default:
      co_return false;
  }
  co_return true;
}

// Pins, search, thread restructuring, decorations and the public view.
boost::asio::awaitable<bool> content(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::ListPinned: {
      auto& p = cmd.as<ListPinned>();
      auto result = co_await oc::list_pinned(state, std::move(p.conv));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::PinMessage: {
      auto& p = cmd.as<PinMessage>();
      auto result = co_await oc::pin_message(state, std::move(p.conv), std::move(p.message_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::UnpinMessage: {
      auto& p = cmd.as<UnpinMessage>();
      auto result = co_await oc::unpin_message(state, std::move(p.conv), std::move(p.message_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SearchOpen: {
      auto& p = cmd.as<SearchOpen>();
      auto result = co_await oc::search_open(state, std::move(p.query), std::move(p.conv));
      answer_result(p, std::move(result), search_reply);
      break;
    }
    case CommandKind::MergeChannels: {
      auto& p = cmd.as<MergeChannels>();
      auto result = co_await oc::merge_channels(state, std::move(p.conv), std::move(p.to_conv), std::move(p.name),
                                                std::move(p.note));
      answer_result(p, std::move(result), merge_reply);
      break;
    }
    case CommandKind::RerouteMessages: {
      auto& p = cmd.as<RerouteMessages>();
      auto result = co_await oc::reroute_messages(state, std::move(p.conv), std::move(p.to_conv),
                                                  std::move(p.message_ids), std::move(p.note),
                                                  std::move(p.to_reply_to), p.as_thread);
      answer_result(p, std::move(result), reroute_reply);
      break;
    }
    case CommandKind::ConsolidateThread: {
      auto& p = cmd.as<ConsolidateThread>();
      auto result = co_await oc::consolidate_thread(state, std::move(p.conv), std::move(p.message_ids),
                                                    std::move(p.root_id), std::move(p.note));
      answer_result(p, std::move(result), consolidate_reply);
      break;
    }
    case CommandKind::SetFocusMode: {
      auto& p = cmd.as<SetFocusMode>();
      auto result = co_await oc::set_focus_mode(state, std::move(p.conv), p.focus_mode);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ReleaseFocusThread: {
      auto& p = cmd.as<ReleaseFocusThread>();
      auto result = co_await oc::release_focus_thread(state, std::move(p.conv), std::move(p.root_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::GetPublicView: {
      auto& p = cmd.as<GetPublicView>();
      auto result = co_await oc::get_public_view(state, std::move(p.conv));
      answer_result(p, std::move(result), public_view_reply);
      break;
    }
    case CommandKind::SetPublicView: {
      auto& p = cmd.as<SetPublicView>();
      auto result = co_await oc::set_public_view(state, std::move(p.conv), p.enabled);
      answer_result(p, std::move(result), public_view_reply);
      break;
    }
    case CommandKind::SetChannelDecorations: {
      auto& p = cmd.as<SetChannelDecorations>();
      auto result = co_await oc::set_channel_decorations(state, std::move(p.conv), std::move(p.enabled_kinds));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetChannelDecorationScript: {
      auto& p = cmd.as<SetChannelDecorationScript>();
      auto result = co_await oc::set_channel_decoration_script(state, std::move(p.conv), std::move(p.script_json));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetMessageDecorations: {
      auto& p = cmd.as<SetMessageDecorations>();
      auto result = co_await oc::set_message_decorations(state, std::move(p.conv), std::move(p.message_id),
                                                         std::move(p.decorations_json));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::OpenHistory: {
      auto& p = cmd.as<OpenHistory>();
      auto result = co_await api::messaging::open_history(state, std::move(p.conv), p.before_seq, p.limit);
      answer_result(p, std::move(result), history_reply);
      break;
    }
    case CommandKind::OpenHistoryAfter: {
      auto& p = cmd.as<OpenHistoryAfter>();
      auto result = co_await api::messaging::open_history_after(state, std::move(p.conv), p.after_seq, p.limit);
      answer_result(p, std::move(result), history_reply);
      break;
    }
    case CommandKind::OpenAttachments: {
      auto& p = cmd.as<OpenAttachments>();
      auto result = co_await api::messaging::open_attachments(state, std::move(p.conv), p.before_seq, p.limit);
      answer_result(p, std::move(result), history_reply);
      break;
    }
    case CommandKind::OpenContext: {
      auto& p = cmd.as<OpenContext>();
      auto result = co_await api::messaging::open_context(state, std::move(p.conv), std::move(p.anchor_id), p.radius);
      answer_result(p, std::move(result), context_reply);
      break;
    }
    default:
      co_return false;
  }
  co_return true;
}

}  // namespace

boost::asio::awaitable<bool> dispatch_open_channels(CoreCommand& cmd, CoreState& state) {
  if (co_await administration(cmd, state)) co_return true;
  const bool served = co_await content(cmd, state);
  co_return served;
}

}  // namespace velnor::dispatch
