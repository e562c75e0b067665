// Arms of the open-channel commands: lifecycle and administration, members and moderation, the history,
// context and attachment pages, pins, search and thread restructuring, decorations and the public view.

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
  // The braces fill the reply by position: messages and marks are moved, the two sequence bounds
  // and has_more are copied.
  return {std::move(p.messages), p.oldest_seq, p.newest_seq, p.has_more, std::move(p.marks)};
}
// Both sides are written with their namespace because the using-directive would make a bare
// ContextPage ambiguous. A context page extends both ways from its anchor, hence two flags where a
// history page has one; has_more_before must stay first.
commands::ContextPage context_reply(velnor::ContextPage&& p) {
  return {std::move(p.messages), std::move(p.anchor_id), p.oldest_seq, p.newest_seq, p.has_more_before,
          p.has_more_after, std::move(p.marks)};
}
// The root travels apart from the replies, and so do its marks: root_marks belong to root, marks
// to the replies.
commands::ThreadPage thread_reply(velnor::ThreadPage&& t) {
  return {std::move(t.root), std::move(t.root_marks), std::move(t.replies), std::move(t.marks)};
}
// Shared by the set and the get command, so both answer in the same shape.
commands::PublicView public_view_reply(velnor::PublicView&& v) { return {v.enabled, std::move(v.token)}; }
// dropped comes before invited; swapping them would report the two groups the wrong way round.
commands::TransferResult transfer_reply(velnor::TransferResult&& t) {
  return {std::move(t.dropped), std::move(t.invited)};
}
// Here the ids come first and the root last, the reverse of consolidate_reply, so the two bodies
// cannot be copied from each other.
commands::RerouteResult reroute_reply(velnor::RerouteResult&& r) {
  return {std::move(r.moved_ids), r.moved, std::move(r.root_id)};
}
// moved and members_added stand side by side and are matched by position alone.
commands::MergeResult merge_reply(velnor::MergeResult&& m) { return {std::move(m.name), m.moved, m.members_added}; }
commands::ConsolidateResult consolidate_reply(velnor::ConsolidateResult&& c) {
  return {std::move(c.root_id), std::move(c.folded_ids), c.folded};
}
// Keeps the order in which the core returned the hits. The result is reserved once at its final
// size; no hits give an empty list.
std::vector<commands::SearchHit> search_reply(std::vector<velnor::SearchHit>&& hits) {
  std::vector<commands::SearchHit> out;
  out.reserve(hits.size());
  for (velnor::SearchHit& h : hits) out.push_back({std::move(h.conversation), std::move(h.message)});
  return out;
}

}  // namespace

// Each row ties a payload type to its operation; a third argument names the converter that the
// value passes through before it is answered, and rows without one answer the operation's value
// directly. The dispatcher finds an arm by adding place_in_area(kind) to the start of this array,
// so place 0 is the first element and every arm has to sit at its own kind's place. constinit
// makes the table ready before any code runs.
constinit const AreaArms<CommandArea::open_channel> kOpenChannelArms = area_arms<CommandArea::open_channel>({
    row<CreateOpenChannel, &oc::create_open_channel>(),
    row<JoinOpenChannel, &oc::join_open_channel>(),
    row<ListOpenChannels, &oc::list_open_channels>(),
    row<OpenHistory, &api::messaging::open_history, &history_reply>(),
    row<OpenAttachments, &api::messaging::open_attachments, &history_reply>(),
    row<OpenHistoryAfter, &api::messaging::open_history_after, &history_reply>(),
    row<OpenContext, &api::messaging::open_context, &context_reply>(),
    row<OpenThread, &api::messaging::open_thread, &thread_reply>(),
    row<SetChannelRole, &oc::set_channel_role>(),
    row<TransferChannelOwnership, &oc::transfer_channel_ownership>(),
    row<MuteMember, &oc::mute_member>(),
    row<UnmuteMember, &oc::unmute_member>(),
    row<SetChannelMode, &oc::set_channel_mode>(),
    row<SetChannelSlowMode, &oc::set_channel_slow_mode>(),
    row<SetChannelDecorations, &oc::set_channel_decorations>(),
    row<SetMessageDecorations, &oc::set_message_decorations>(),
    row<SetChannelDecorationScript, &oc::set_channel_decoration_script>(),
    row<SetPublicView, &oc::set_public_view, &public_view_reply>(),
    row<GetPublicView, &oc::get_public_view, &public_view_reply>(),
    row<PinMessage, &oc::pin_message>(),
    row<UnpinMessage, &oc::unpin_message>(),
    row<RerouteMessages, &oc::reroute_messages, &reroute_reply>(),
    row<MergeChannels, &oc::merge_channels, &merge_reply>(),
    row<ConsolidateThread, &oc::consolidate_thread, &consolidate_reply>(),
    row<SetFocusMode, &oc::set_focus_mode>(),
    row<ReleaseFocusThread, &oc::release_focus_thread>(),
    row<ListPinned, &oc::list_pinned>(),
    row<SearchOpen, &oc::search_open, &search_reply>(),
    row<RemoveOpenMember, &oc::remove_open_member>(),
    row<RenameChannel, &oc::rename_channel>(),
    row<SetOpenChannelArchived, &oc::set_open_channel_archived>(),
    row<SetOpenChannelAutoJoin, &oc::set_open_channel_auto_join>(),
    row<TransferOpenChannel, &oc::transfer_open_channel, &transfer_reply>(),
    row<AddOpenMember, &oc::add_open_member>(),
    row<SetOpenChannelAdmission, &oc::set_open_channel_admission>(),
    row<LeaveOpenChannel, &oc::leave_open_channel>(),
    row<BlockOpenMember, &oc::block_open_member>(),
    row<UnblockOpenMember, &oc::unblock_open_member>(),
    row<ListBlockedOpenMembers, &oc::list_blocked_open_members>(),
});

}  // namespace velnor::dispatch
