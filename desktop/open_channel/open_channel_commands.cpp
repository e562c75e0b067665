/*
 * Binds the interface's open-channel commands to core commands using constant tables and no
 * handler bodies. Each field table pairs JSON argument keys with members of one command struct,
 * and its row in kOpenChannelRows joins that table to the name the interface calls and, where one
 * is given, to the view function for the reply. The keys and command names are string literals,
 * separate from the C++ names: renaming a struct member leaves the interface untouched, while
 * changing a literal breaks its callers. The single exported function hands the finished rows to
 * the shell's command table.
 */
#include "desktop/open_channel/open_channel_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/core_reply_views.h"
#include "desktop/views/open_channel_views.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

// Lifecycle and hand-over.
constexpr json::Field<c::CreateOpenChannel> kCreateOpenChannelArgs[] = {
    arg<&c::CreateOpenChannel::name>("name"),
    arg<&c::CreateOpenChannel::workspace_id>("workspaceId"),
};
// The interface says join_open while the core command is JoinOpenChannel; the row's text and this
// element type are what tie the two together, not the table's name.
constexpr json::Field<c::JoinOpenChannel> kJoinOpenArgs[] = {
    arg<&c::JoinOpenChannel::conv>("conv"),
};
// The role to retain travels in the same command as the new owner's id, so the hand-over and that
// choice reach the core together rather than as two calls.
constexpr json::Field<c::TransferChannelOwnership> kTransferChannelOwnershipArgs[] = {
    arg<&c::TransferChannelOwnership::conv>("conv"),
    arg<&c::TransferChannelOwnership::user_id>("userId"),
    arg<&c::TransferChannelOwnership::retain_role>("retainRole"),
};

// The public view.
constexpr json::Field<c::GetPublicView> kGetPublicViewArgs[] = {
    arg<&c::GetPublicView::conv>("conv"),
};
// The wanted state is an argument, so one command switches the view both on and off. Its row uses
// the same view function as get_public_view, so both replies have one shape.
constexpr json::Field<c::SetPublicView> kSetPublicViewArgs[] = {
    arg<&c::SetPublicView::conv>("conv"),
    arg<&c::SetPublicView::enabled>("enabled"),
};

// History, context and search: bounds, limits and the radius go to the core as given, 0 included.
constexpr json::Field<c::OpenHistory> kOpenHistoryArgs[] = {
    arg<&c::OpenHistory::conv>("conv"),
    arg<&c::OpenHistory::before_seq>("beforeSeq"),
    arg<&c::OpenHistory::limit>("limit"),
};
// The counterpart of open_history: the bound here is afterSeq instead of beforeSeq. Both rows
// answer through history_page_json, so a change to that page's shape reaches both directions of
// paging.
constexpr json::Field<c::OpenHistoryAfter> kOpenHistoryAfterArgs[] = {
    arg<&c::OpenHistoryAfter::conv>("conv"),
    arg<&c::OpenHistoryAfter::after_seq>("afterSeq"),
    arg<&c::OpenHistoryAfter::limit>("limit"),
};
// Takes the same three keys as open_history and answers with the same page view, but is a distinct
// core command, so the two tables can't be shared: the element type selects the command.
constexpr json::Field<c::OpenAttachments> kOpenAttachmentsArgs[] = {
    arg<&c::OpenAttachments::conv>("conv"),
    arg<&c::OpenAttachments::before_seq>("beforeSeq"),
    arg<&c::OpenAttachments::limit>("limit"),
};
// The window's own: a thread read whole, beside the timeline.
constexpr json::Field<c::OpenThread> kOpenThreadArgs[] = {
    arg<&c::OpenThread::conv>("conv"),
    arg<&c::OpenThread::root_id>("rootId"),
};
// Centred on a message id, not a sequence number as the history reads are, and sized by a radius
// instead of a limit. It therefore has its own reply view, context_page_json.
constexpr json::Field<c::OpenContext> kOpenContextArgs[] = {
    arg<&c::OpenContext::conv>("conv"),
    arg<&c::OpenContext::anchor_id>("anchorId"),
    arg<&c::OpenContext::radius>("radius"),
};
// Takes the same conv and anchorId as open_context but no radius, and its row names no view
// function, unlike the page reads above.
constexpr json::Field<c::LocateLocal> kLocateLocalArgs[] = {
    arg<&c::LocateLocal::conv>("conv"),
    arg<&c::LocateLocal::anchor_id>("anchorId"),
};
constexpr json::Field<c::SearchOpen> kSearchOpenArgs[] = {
    arg<&c::SearchOpen::query>("query"),
    arg<&c::SearchOpen::conv>("conv"),
};

// Moderation.
constexpr json::Field<c::SetChannelMode> kSetChannelModeArgs[] = {
    arg<&c::SetChannelMode::conv>("conv"),
    arg<&c::SetChannelMode::mods_only>("modsOnly"),
    arg<&c::SetChannelMode::thread_only>("threadOnly"),
    arg<&c::SetChannelMode::meeting_gated>("meetingGated"),
};
constexpr json::Field<c::SetChannelRole> kSetChannelRoleArgs[] = {
    arg<&c::SetChannelRole::conv>("conv"),
    arg<&c::SetChannelRole::user_id>("userId"),
    arg<&c::SetChannelRole::role>("role"),
};
// The duration is in seconds, and no unit is converted in this table: ten minutes is 600 in
// durationSecs.
constexpr json::Field<c::MuteMember> kMuteMemberArgs[] = {
    arg<&c::MuteMember::conv>("conv"),
    arg<&c::MuteMember::user_id>("userId"),
    arg<&c::MuteMember::duration_secs>("durationSecs"),
    arg<&c::MuteMember::reason>("reason"),
};
// Lifting a mute is its own command, not a mute with a duration of 0, and it takes neither
// duration nor reason.
constexpr json::Field<c::UnmuteMember> kUnmuteMemberArgs[] = {
    arg<&c::UnmuteMember::conv>("conv"),
    arg<&c::UnmuteMember::user_id>("userId"),
};
// Seconds again, whereas the disappearing-message timer below counts milliseconds: one minute is
// 60 here but 60000 in expireAfterMs. Keep the unit suffix on both the key and the member when
// adding a field.
constexpr json::Field<c::SetChannelSlowMode> kSetChannelSlowModeArgs[] = {
    arg<&c::SetChannelSlowMode::conv>("conv"),
    arg<&c::SetChannelSlowMode::slow_mode_secs>("slowModeSecs"),
};

// Rerouting, merging, threads and focus.
constexpr json::Field<c::RerouteMessages> kRerouteMessagesArgs[] = {
    arg<&c::RerouteMessages::conv>("conv"),
    arg<&c::RerouteMessages::to_conv>("toConv"),
    arg<&c::RerouteMessages::message_ids>("messageIds"),
    arg<&c::RerouteMessages::note>("note"),
    arg<&c::RerouteMessages::to_reply_to>("toReplyTo"),
    arg<&c::RerouteMessages::as_thread>("asThread"),
};
// As in reroute_messages, conv and toConv are told apart only by the member each key is bound to,
// so crossing the two bindings would reverse the direction of the merge.
constexpr json::Field<c::MergeChannels> kMergeChannelsArgs[] = {
    arg<&c::MergeChannels::conv>("conv"),
    arg<&c::MergeChannels::to_conv>("toConv"),
    arg<&c::MergeChannels::name>("name"),
    arg<&c::MergeChannels::note>("note"),
};
// Works inside one conversation, so there is no toConv: the messages are named by messageIds and
// the thread by rootId, the key that open_thread and release_focus_thread also use.
constexpr json::Field<c::ConsolidateThread> kConsolidateThreadArgs[] = {
    arg<&c::ConsolidateThread::conv>("conv"),
    arg<&c::ConsolidateThread::message_ids>("messageIds"),
    arg<&c::ConsolidateThread::root_id>("rootId"),
    arg<&c::ConsolidateThread::note>("note"),
};
constexpr json::Field<c::SetFocusMode> kSetFocusModeArgs[] = {
    arg<&c::SetFocusMode::conv>("conv"),
    arg<&c::SetFocusMode::focus_mode>("focusMode"),
};
constexpr json::Field<c::ReleaseFocusThread> kReleaseFocusThreadArgs[] = {
    arg<&c::ReleaseFocusThread::conv>("conv"),
    arg<&c::ReleaseFocusThread::root_id>("rootId"),
};

// Pins.
constexpr json::Field<c::ListPinned> kListPinnedArgs[] = {
    arg<&c::ListPinned::conv>("conv"),
};
constexpr json::Field<c::PinMessage> kPinMessageArgs[] = {
    arg<&c::PinMessage::conv>("conv"),
    arg<&c::PinMessage::message_id>("messageId"),
};
// Pinning and unpinning are separate commands with equal arguments, unlike set_public_view, which
// carries its state as a flag.
constexpr json::Field<c::UnpinMessage> kUnpinMessageArgs[] = {
    arg<&c::UnpinMessage::conv>("conv"),
    arg<&c::UnpinMessage::message_id>("messageId"),
};

// Decorations: the documents and kind names are carried as given; the core and the server check them.
constexpr json::Field<c::SetMessageDecorations> kSetMessageDecorationsArgs[] = {
    arg<&c::SetMessageDecorations::conv>("conv"),
    arg<&c::SetMessageDecorations::message_id>("messageId"),
    arg<&c::SetMessageDecorations::decorations_json>("decorationsJson"),
};
constexpr json::Field<c::SetChannelDecorations> kSetChannelDecorationsArgs[] = {
    arg<&c::SetChannelDecorations::conv>("conv"),
    arg<&c::SetChannelDecorations::enabled_kinds>("enabledKinds"),
};
// The script is one JSON text in a single field, so a change inside the document needs no change
// to this table.
constexpr json::Field<c::SetChannelDecorationScript> kSetChannelDecorationScriptArgs[] = {
    arg<&c::SetChannelDecorationScript::conv>("conv"),
    arg<&c::SetChannelDecorationScript::script_json>("scriptJson"),
};
// Decorations travel with the body of a new message here, so no message id is needed;
// set_message_decorations needs one because its message already exists.
constexpr json::Field<c::SendDecorated> kSendDecoratedArgs[] = {
    arg<&c::SendDecorated::conv>("conv"),
    arg<&c::SendDecorated::body>("body"),
    arg<&c::SendDecorated::decorations_json>("decorationsJson"),
    arg<&c::SendDecorated::reply_to>("replyTo"),
};

// Disappearing messages.
constexpr json::Field<c::SetExpireTimer> kSetExpireTimerArgs[] = {
    arg<&c::SetExpireTimer::conv>("conv"),
    arg<&c::SetExpireTimer::expire_after_ms>("expireAfterMs"),
};
// The interface calls this expire_timer, without the "get" of the core command's type.
constexpr json::Field<c::GetExpireTimer> kExpireTimerArgs[] = {
    arg<&c::GetExpireTimer::conv>("conv"),
};

// The first template argument is a field table, whose element type names the core command, or the
// command type itself when there are no arguments, as for list_open_channels and purge_expired.
// The optional second argument is the function that shapes the reply: open_history names
// history_page_json, while join_open names none. A new command needs its field table and a row
// here; a table without a row is not reachable from the interface.
constexpr shell::CommandRow kOpenChannelRows[] = {
    core_command<kCreateOpenChannelArgs>("create_open_channel"),
    core_command<kJoinOpenArgs>("join_open"),
    core_command<c::ListOpenChannels, &open_channel_list_json>("list_open_channels"),
    core_command<kTransferChannelOwnershipArgs>("transfer_channel_ownership"),
    core_command<kGetPublicViewArgs, &public_view_json>("get_public_view"),
    core_command<kSetPublicViewArgs, &public_view_json>("set_public_view"),
    core_command<kOpenHistoryArgs, &history_page_json>("open_history"),
    core_command<kOpenHistoryAfterArgs, &history_page_json>("open_history_after"),
    core_command<kOpenAttachmentsArgs, &history_page_json>("open_attachments"),
    core_command<kOpenContextArgs, &context_page_json>("open_context"),
    core_command<kOpenThreadArgs, &thread_page_json>("open_thread"),
    core_command<kLocateLocalArgs>("locate_local"),
    core_command<kSearchOpenArgs, &search_hit_list_json>("search_open"),
    core_command<kSetChannelModeArgs>("set_channel_mode"),
    core_command<kSetChannelRoleArgs>("set_channel_role"),
    core_command<kMuteMemberArgs>("mute_member"),
    core_command<kUnmuteMemberArgs>("unmute_member"),
    core_command<kSetChannelSlowModeArgs>("set_channel_slow_mode"),
    core_command<kRerouteMessagesArgs, &reroute_result_json>("reroute_messages"),
    core_command<kMergeChannelsArgs, &merge_result_json>("merge_channels"),
    core_command<kConsolidateThreadArgs, &consolidate_result_json>("consolidate_thread"),
    core_command<kSetFocusModeArgs>("set_focus_mode"),
    core_command<kReleaseFocusThreadArgs>("release_focus_thread"),
    core_command<kListPinnedArgs, &message_list_json>("list_pinned"),
    core_command<kPinMessageArgs>("pin_message"),
    core_command<kUnpinMessageArgs>("unpin_message"),
    core_command<kSetMessageDecorationsArgs>("set_message_decorations"),
    core_command<kSetChannelDecorationsArgs>("set_channel_decorations"),
    core_command<kSetChannelDecorationScriptArgs>("set_channel_decoration_script"),
    core_command<kSendDecoratedArgs>("send_decorated"),
    core_command<kSetExpireTimerArgs>("set_expire_timer"),
    core_command<kExpireTimerArgs>("expire_timer"),
    core_command<c::PurgeExpired, &removed_messages_json>("purge_expired"),
};

}  // namespace

// The span points at the constant array itself, which has static storage, so it stays valid for
// the whole run and nothing is copied. Its length comes from the array type, so adding a row needs
// no count updated.
std::span<const shell::CommandRow> open_channel_command_rows() { return kOpenChannelRows; }

}  // namespace velnor::desktop
