#pragma once
// The payloads of the core commands of messaging: the outgoing path and the actions on messages, attachment
// blobs, the local history and the disappearing-message timer, and the application of the next inbound frame.
// Each payload holds its reply slot and then its arguments in declaration order; the comment names its number
// and what a successful reply carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

/// The base of this area's payloads.
template <CommandKind K, class R>
using MessagingCommand = Command<K, R, CommandArea::messaging>;

// 12 → text: the id of the message sent
struct SendMessage : MessagingCommand<CommandKind::SendMessage, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string body{};
};
// 13 → text: the id of the message sent
struct SendReply : MessagingCommand<CommandKind::SendReply, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string body{};
  std::string reply_to{};
};
// 14 → text: the id of the message sent
struct SendAction : MessagingCommand<CommandKind::SendAction, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string body{};
  std::optional<std::string> reply_to{};
};
// 15 → text: the id of the message that carries the reaction
struct React : MessagingCommand<CommandKind::React, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string target{};
  std::string emoji{};
  bool remove = false;
};
// 16 → text: the id of the message that carries the edit
struct EditMessage : MessagingCommand<CommandKind::EditMessage, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string target{};
  std::string new_body{};
};
// 17 → text: the id of the message that carries the deletion
struct DeleteMessage : MessagingCommand<CommandKind::DeleteMessage, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string target{};
};
// 18 → text: the id of the message that announces the new timer
struct SetExpireTimer : MessagingCommand<CommandKind::SetExpireTimer, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::int64_t expire_after_ms = 0;
};
// 19 → int64: the timer in milliseconds
struct GetExpireTimer : MessagingCommand<CommandKind::GetExpireTimer, std::int64_t> {
  ReplySlot reply{};
  std::string conv{};
};
// 20 → list of text pairs: conversation id, message id of each message removed
struct PurgeExpired : MessagingCommand<CommandKind::PurgeExpired, std::vector<RemovedMessage>> {
  ReplySlot reply{};
};
// 21 → text: the id of the message sent
struct SendAttachment : MessagingCommand<CommandKind::SendAttachment, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string body{};
  std::string attachment_json{};
  std::optional<std::string> reply_to{};
};
// 22 → text: the id of the message sent
struct SendLinkPreview : MessagingCommand<CommandKind::SendLinkPreview, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string body{};
  std::string link_preview_json{};
  std::optional<std::string> reply_to{};
};
// 23 → text: the id of the message sent
struct ForwardMessage : MessagingCommand<CommandKind::ForwardMessage, std::string> {
  ReplySlot reply{};
  std::string target{};
  std::string body{};
  std::optional<std::string> attachment_json{};
  std::string orig_sender{};
  std::int64_t orig_sent_at = 0;
  std::optional<std::string> origin_name{};
};
// 24 → text: the id of the message sent
struct SendMeeting : MessagingCommand<CommandKind::SendMeeting, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string meeting_json{};
};
// 25 → SealedBlob
struct EncryptBlob : MessagingCommand<CommandKind::EncryptBlob, SealedBlob> {
  ReplySlot reply{};
  std::vector<std::uint8_t> plaintext{};
};
// 26 → bytes: the plaintext
struct DecryptBlob : MessagingCommand<CommandKind::DecryptBlob, std::vector<std::uint8_t>> {
  ReplySlot reply{};
  std::string key{};
  std::string nonce{};
  std::string sealed{};
};
// 50 → list of WireMessage
struct ListMessages : MessagingCommand<CommandKind::ListMessages, std::vector<WireMessage>> {
  ReplySlot reply{};
  std::string conv{};
};
// 60 → bool
struct LocateLocal : MessagingCommand<CommandKind::LocateLocal, bool> {
  ReplySlot reply{};
  std::string conv{};
  std::string anchor_id{};
};
// 89 → text: message id
struct SendDecorated : MessagingCommand<CommandKind::SendDecorated, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string body{};
  std::string decorations_json{};
  std::optional<std::string> reply_to{};
};
// 219 → optional CoreEvent
struct ApplyInboundEvent : MessagingCommand<CommandKind::ApplyInboundEvent, std::optional<CoreEvent>> {
  ReplySlot reply{};
};
// 221 → VisiblePage: the visible messages stored before a position (0: the newest)
struct MessagePage : MessagingCommand<CommandKind::MessagePage, ::velnor::VisiblePage> {
  ReplySlot reply{};
  std::string conv{};
  std::uint64_t before = 0;
  std::uint32_t limit = 0;
};
// 222 → optional VisibleWindow: none when no visible message has the anchor's id
struct MessageWindow : MessagingCommand<CommandKind::MessageWindow, std::optional<::velnor::VisibleWindow>> {
  ReplySlot reply{};
  std::string conv{};
  std::string anchor_id{};
  std::uint32_t radius = 0;
};
// 223 → optional WireMessage: the first listed record with the id
struct ListedMessage : MessagingCommand<CommandKind::ListedMessage, std::optional<WireMessage>> {
  ReplySlot reply{};
  std::string conv{};
  std::string id{};
};
// 224 → list of the core's SearchHit: the visible messages of the conversations, in their order, holding the query
struct SearchStored : MessagingCommand<CommandKind::SearchStored, std::vector<::velnor::SearchHit>> {
  ReplySlot reply{};
  std::vector<std::string> convs{};
  std::string query{};
  std::uint32_t limit = 0;
};

}  // namespace velnor::commands
