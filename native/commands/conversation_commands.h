#pragma once
// The payloads of the core commands of conversations: direct, group and unsecured conversations and
// reachability, encrypted channels, the conversation list and order, leaving and deleting, presence, typing,
// plugin signals and huddle rings. Each payload holds its reply slot and then its arguments in declaration
// order; the comment names its number and what a successful reply carries.

#include <cstdint>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

/// The base of this area's payloads.
template <CommandKind K, class R>
using ConversationCommand = Command<K, R, CommandArea::conversation>;

// 4 → text: the conversation's id
struct OpenDm : ConversationCommand<CommandKind::OpenDm, std::string> {
  ReplySlot reply{};
  std::string peer{};
  std::string workspace_id{};
};
// 5 → text: the conversation's id
struct OpenUnsecuredDm : ConversationCommand<CommandKind::OpenUnsecuredDm, std::string> {
  ReplySlot reply{};
  std::string peer{};
  std::string workspace_id{};
};
// 6 → text
struct AcceptUnsecuredDm : ConversationCommand<CommandKind::AcceptUnsecuredDm, std::string> {
  ReplySlot reply{};
  std::string conv{};
  bool accept = false;
};
// 7 → Reachability
struct UserReachability : ConversationCommand<CommandKind::UserReachability, Reachability> {
  ReplySlot reply{};
  std::string user_id{};
  std::string workspace_id{};
};
// 8 → text: the conversation's id
struct OpenGroupDm : ConversationCommand<CommandKind::OpenGroupDm, std::string> {
  ReplySlot reply{};
  std::vector<std::string> peers{};
  std::string workspace_id{};
};
// 9 → text: the channel's id
struct CreateChannel : ConversationCommand<CommandKind::CreateChannel, std::string> {
  ReplySlot reply{};
  std::string name{};
  std::string workspace_id{};
};
// 10 → nothing
struct AddToChannel : ConversationCommand<CommandKind::AddToChannel, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string peer{};
};
// 47 → list of text: conversation ids
struct ListConversationOrder
    : ConversationCommand<CommandKind::ListConversationOrder, std::vector<std::string>> {
  ReplySlot reply{};
};
// 51 → SyncSnapshot
struct ListConversations : ConversationCommand<CommandKind::ListConversations, SyncSnapshot> {
  ReplySlot reply{};
};
// 121 → nothing
struct UpdateTopic : ConversationCommand<CommandKind::UpdateTopic, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string topic{};
};
// 122 → nothing
struct DeleteConversation : ConversationCommand<CommandKind::DeleteConversation, void> {
  ReplySlot reply{};
  std::string conv{};
};
// 123 → nothing
struct LeaveChannel : ConversationCommand<CommandKind::LeaveChannel, void> {
  ReplySlot reply{};
  std::string conv{};
};
// 155 → list of text (ids of the users online)
struct ListPresence : ConversationCommand<CommandKind::ListPresence, std::vector<std::string>> {
  ReplySlot reply{};
  std::string conversation{};
};
// 156 → list of UserPresence
struct ListUserPresence
    : ConversationCommand<CommandKind::ListUserPresence, std::vector<proto::UserPresence>> {
  ReplySlot reply{};
  std::vector<std::string> users{};
};
// 157 → PresenceSettings
struct GetPresenceSettings : ConversationCommand<CommandKind::GetPresenceSettings, proto::PresenceSettings> {
  ReplySlot reply{};
};
// 158 → PresenceSettings
struct SetPresenceMode : ConversationCommand<CommandKind::SetPresenceMode, proto::PresenceSettings> {
  ReplySlot reply{};
  std::string mode{};
};
// 159 → PresenceSettings
struct SetAwayTimeout : ConversationCommand<CommandKind::SetAwayTimeout, proto::PresenceSettings> {
  ReplySlot reply{};
  std::uint32_t minutes = 0;
};
// 214 → bool (other_active of the server's answer)
struct SelfPresence : ConversationCommand<CommandKind::SelfPresence, bool> {
  ReplySlot reply{};
  bool focused = false;
  bool snoozed = false;
};
// 215 → nothing
struct SendTyping : ConversationCommand<CommandKind::SendTyping, void> {
  ReplySlot reply{};
  std::string conv{};
};
// 216 → nothing
struct SendPluginSignal : ConversationCommand<CommandKind::SendPluginSignal, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string plugin_id{};
  std::string to_user{};
  std::string payload{};
};
// 217 → nothing
struct HuddleRing : ConversationCommand<CommandKind::HuddleRing, void> {
  ReplySlot reply{};
  std::string conv{};
};

}  // namespace velnor::commands
