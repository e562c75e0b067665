#pragma once
// The payloads of the core commands of open channels: lifecycle and administration, members and moderation,
// history, context and attachment pages, pins, search and thread restructuring, decorations and the public
// view. Each payload holds its reply slot and then its arguments in declaration order; the comment names its
// number and what a successful reply carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

/// The base of this area's payloads.
template <CommandKind K, class R>
using OpenChannelCommand = Command<K, R, CommandArea::open_channel>;

// 53 → text: the channel's id
struct CreateOpenChannel : OpenChannelCommand<CommandKind::CreateOpenChannel, std::string> {
  ReplySlot reply{};
  std::string name{};
  std::string workspace_id{};
};
// 54 → nothing
struct JoinOpenChannel : OpenChannelCommand<CommandKind::JoinOpenChannel, void> {
  ReplySlot reply{};
  std::string conv{};
};
// 55 → list of ConvMeta
struct ListOpenChannels : OpenChannelCommand<CommandKind::ListOpenChannels, std::vector<ConvMeta>> {
  ReplySlot reply{};
};
// 56 → HistoryPage
struct OpenHistory : OpenChannelCommand<CommandKind::OpenHistory, HistoryPage> {
  ReplySlot reply{};
  std::string conv{};
  std::uint64_t before_seq = 0;
  std::uint32_t limit = 0;
};
// 57 → HistoryPage
struct OpenAttachments : OpenChannelCommand<CommandKind::OpenAttachments, HistoryPage> {
  ReplySlot reply{};
  std::string conv{};
  std::uint64_t before_seq = 0;
  std::uint32_t limit = 0;
};
// 58 → HistoryPage
struct OpenHistoryAfter : OpenChannelCommand<CommandKind::OpenHistoryAfter, HistoryPage> {
  ReplySlot reply{};
  std::string conv{};
  std::uint64_t after_seq = 0;
  std::uint32_t limit = 0;
};
// 59 → ContextPage
struct OpenContext : OpenChannelCommand<CommandKind::OpenContext, ContextPage> {
  ReplySlot reply{};
  std::string conv{};
  std::string anchor_id{};
  std::uint32_t radius = 0;
};
// 225 → ThreadPage: a thread's root and the replies to it
struct OpenThread : OpenChannelCommand<CommandKind::OpenThread, ThreadPage> {
  ReplySlot reply{};
  std::string conv{};
  std::string root_id{};
};
// 61 → nothing
struct SetChannelRole : OpenChannelCommand<CommandKind::SetChannelRole, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string user_id{};
  std::string role{};
};
// 62 → text
struct TransferChannelOwnership : OpenChannelCommand<CommandKind::TransferChannelOwnership, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string user_id{};
  std::string retain_role{};
};
// 63 → nothing
struct MuteMember : OpenChannelCommand<CommandKind::MuteMember, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string user_id{};
  std::uint32_t duration_secs = 0;
  std::string reason{};
};
// 64 → nothing
struct UnmuteMember : OpenChannelCommand<CommandKind::UnmuteMember, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string user_id{};
};
// 65 → nothing
struct SetChannelMode : OpenChannelCommand<CommandKind::SetChannelMode, void> {
  ReplySlot reply{};
  std::string conv{};
  bool mods_only = false;
  bool thread_only = false;
  bool meeting_gated = false;
};
// 66 → nothing
struct SetChannelSlowMode : OpenChannelCommand<CommandKind::SetChannelSlowMode, void> {
  ReplySlot reply{};
  std::string conv{};
  std::uint32_t slow_mode_secs = 0;
};
// 67 → nothing
struct SetChannelDecorations : OpenChannelCommand<CommandKind::SetChannelDecorations, void> {
  ReplySlot reply{};
  std::string conv{};
  std::vector<std::string> enabled_kinds{};
};
// 68 → nothing
struct SetMessageDecorations : OpenChannelCommand<CommandKind::SetMessageDecorations, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string message_id{};
  std::string decorations_json{};
};
// 88 → nothing
struct SetChannelDecorationScript : OpenChannelCommand<CommandKind::SetChannelDecorationScript, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string script_json{};
};
// 90 → pair: enabled bool, token text
struct SetPublicView : OpenChannelCommand<CommandKind::SetPublicView, PublicView> {
  ReplySlot reply{};
  std::string conv{};
  bool enabled = false;
};
// 91 → pair: enabled bool, token text
struct GetPublicView : OpenChannelCommand<CommandKind::GetPublicView, PublicView> {
  ReplySlot reply{};
  std::string conv{};
};
// 92 → nothing
struct PinMessage : OpenChannelCommand<CommandKind::PinMessage, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string message_id{};
};
// 93 → nothing
struct UnpinMessage : OpenChannelCommand<CommandKind::UnpinMessage, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string message_id{};
};
// 94 → triple: moved_ids list of text, moved uint32, root_id text
struct RerouteMessages : OpenChannelCommand<CommandKind::RerouteMessages, RerouteResult> {
  ReplySlot reply{};
  std::string conv{};
  std::string to_conv{};
  std::vector<std::string> message_ids{};
  std::string note{};
  std::string to_reply_to{};
  bool as_thread = false;
};
// 95 → triple: name text, moved uint32, members_added uint32
struct MergeChannels : OpenChannelCommand<CommandKind::MergeChannels, MergeResult> {
  ReplySlot reply{};
  std::string conv{};
  std::string to_conv{};
  std::string name{};
  std::string note{};
};
// 96 → triple: root_id text, folded_ids list of text, folded uint32
struct ConsolidateThread : OpenChannelCommand<CommandKind::ConsolidateThread, ConsolidateResult> {
  ReplySlot reply{};
  std::string conv{};
  std::vector<std::string> message_ids{};
  std::string root_id{};
  std::string note{};
};
// 97 → nothing
struct SetFocusMode : OpenChannelCommand<CommandKind::SetFocusMode, void> {
  ReplySlot reply{};
  std::string conv{};
  bool focus_mode = false;
};
// 98 → uint32: released
struct ReleaseFocusThread : OpenChannelCommand<CommandKind::ReleaseFocusThread, std::uint32_t> {
  ReplySlot reply{};
  std::string conv{};
  std::string root_id{};
};
// 99 → list of WireMessage
struct ListPinned : OpenChannelCommand<CommandKind::ListPinned, std::vector<WireMessage>> {
  ReplySlot reply{};
  std::string conv{};
};
// 100 → list of pairs: conversation id text, WireMessage
struct SearchOpen : OpenChannelCommand<CommandKind::SearchOpen, std::vector<SearchHit>> {
  ReplySlot reply{};
  std::string query{};
  std::optional<std::string> conv{};
};
// 166 → nothing
struct RemoveOpenMember : OpenChannelCommand<CommandKind::RemoveOpenMember, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string user_id{};
};
// 167 → text (the channel's name as the server confirms it)
struct RenameChannel : OpenChannelCommand<CommandKind::RenameChannel, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string name{};
};
// 168 → nothing
struct SetOpenChannelArchived : OpenChannelCommand<CommandKind::SetOpenChannelArchived, void> {
  ReplySlot reply{};
  std::string conv{};
  bool archived = false;
};
// 169 → nothing
struct SetOpenChannelAutoJoin : OpenChannelCommand<CommandKind::SetOpenChannelAutoJoin, void> {
  ReplySlot reply{};
  std::string conv{};
  bool auto_join = false;
};
// 170 → pair: dropped list of text, then invited list of text
struct TransferOpenChannel : OpenChannelCommand<CommandKind::TransferOpenChannel, TransferResult> {
  ReplySlot reply{};
  std::string conv{};
  std::string workspace_id{};
  std::string member_policy{};
};
// 171 → nothing
struct AddOpenMember : OpenChannelCommand<CommandKind::AddOpenMember, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string user_id{};
};
// 172 → nothing
struct SetOpenChannelAdmission : OpenChannelCommand<CommandKind::SetOpenChannelAdmission, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string admission{};
};
// 173 → nothing
struct LeaveOpenChannel : OpenChannelCommand<CommandKind::LeaveOpenChannel, void> {
  ReplySlot reply{};
  std::string conv{};
};
// 174 → nothing
struct BlockOpenMember : OpenChannelCommand<CommandKind::BlockOpenMember, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string user_id{};
};
// 175 → nothing
struct UnblockOpenMember : OpenChannelCommand<CommandKind::UnblockOpenMember, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string user_id{};
};
// 176 → list of text (user ids)
struct ListBlockedOpenMembers
    : OpenChannelCommand<CommandKind::ListBlockedOpenMembers, std::vector<std::string>> {
  ReplySlot reply{};
  std::string conv{};
};

}  // namespace velnor::commands
