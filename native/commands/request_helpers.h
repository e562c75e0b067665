/*
 * Turns a payload type and its arguments into a queued core command and brings the answer back as
 * a CommandResult. The two templates do the work; the named helpers are plain functions, not
 * coroutines, that move their arguments into request_command and hand back its awaitable. That
 * awaitable is lazy: nothing is queued until it is awaited or spawned, and dropping it before then
 * sends nothing. Arguments are held by value in the coroutine frame but the sender is only a
 * reference, so the sender must outlive the whole wait. The helpers pass values on unchecked.
 */
#pragma once
// The caller's side of the core commands: build a command with a fresh reply slot, push it onto the core
// actor's queue, wait for the answer and return it exactly as the core gave it. Every command is sent
// through request_command (or request_command_blocking on a plain thread); the named helpers below are the
// commands that several callers send. None sets a time limit of its own, and none looks up, copies or
// drops the caller's sender: it borrows it for the call.
//
// Failures: "core actor stopped" when the queue is closed at the push (the command is discarded unserved),
// "core command timed out or the core actor stopped" when the command was dropped unanswered, otherwise
// the core's own error text unchanged. Cancelling a waiting caller does not stop its command.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "native/actor/request_await.h"
#include "native/commands/core_commands.h"

namespace velnor {

/// Sends command `P` built from `args` (its payload fields in declaration order) and waits for its answer.
template <commands::Payload P, class... Args>
boost::asio::awaitable<CommandResult<P>> request_command(const CoreCommandSender& sender, Args... args) {
  // The lambda captures args by reference. That holds because args are by-value parameters in this
  // coroutine's frame, and the co_await keeps the frame alive until the request ends. Returning
  // the inner awaitable without awaiting it here would leave the lambda pointing at destroyed
  // arguments.
  co_return co_await actor::request<typename P::Reply>(sender, [&](actor::ReplyTo<typename P::Reply> reply) {
    // The reply slot goes first and the arguments follow in field order, matching how the payload
    // structs are laid out. Both are moved from, so this builder can give a complete command only
    // once; a second call would find emptied strings and vectors.
    return CoreCommand(make_payload<P>(std::move(reply), std::move(args)...));
  });
}

/// request_command for a plain thread: blocks the calling thread until the answer arrives.
template <commands::Payload P, class... Args>
CommandResult<P> request_command_blocking(const CoreCommandSender& sender, Args... args) {
  // Here the reference captures rest on the call not returning before the answer is in. Don't call
  // this on a thread that the core actor needs in order to run: the thread would be waiting for an
  // answer that it has to produce itself.
  return actor::request_blocking<typename P::Reply>(sender, [&](actor::ReplyTo<typename P::Reply> reply) {
    return CoreCommand(make_payload<P>(std::move(reply), std::move(args)...));
  });
}

// What each helper returns: awaiting it yields either the payload's Reply type or the error text.
// A payload whose Reply is void still yields a result, and that result has to be checked for
// failure.
template <commands::Payload P>
using Request = boost::asio::awaitable<CommandResult<P>>;

// The commands that several callers send, one helper each.

inline Request<commands::OpenDm> request_open_dm(const CoreCommandSender& s, std::string peer,
                                                 std::string workspace_id) {
  // The peer comes before the workspace here, while request_search_users takes the workspace
  // first. Both are strings, so swapped arguments compile and reach the core in the wrong fields.
  return request_command<commands::OpenDm>(s, std::move(peer), std::move(workspace_id));
}
inline Request<commands::OpenGroupDm> request_open_group_dm(const CoreCommandSender& s, std::vector<std::string> peers,
                                                            std::string workspace_id) {
  return request_command<commands::OpenGroupDm>(s, std::move(peers), std::move(workspace_id));
}
inline Request<commands::SendMessage> request_send_message(const CoreCommandSender& s, std::string conv,
                                                           std::string body) {
  return request_command<commands::SendMessage>(s, std::move(conv), std::move(body));
}
inline Request<commands::SendReply> request_send_reply(const CoreCommandSender& s, std::string conv, std::string body,
                                                       std::string reply_to) {
  // The text comes before the id of the message answered. request_edit_message has it the other
  // way round, target and then text, and the compiler cannot tell the two strings apart.
  return request_command<commands::SendReply>(s, std::move(conv), std::move(body), std::move(reply_to));
}
inline Request<commands::React> request_react(const CoreCommandSender& s, std::string conv, std::string target,
                                              std::string emoji, bool remove) {
  // One command serves both directions: remove travels as a flag beside the same conversation,
  // target and emoji, so there is no separate helper for taking a reaction back.
  return request_command<commands::React>(s, std::move(conv), std::move(target), std::move(emoji), remove);
}
inline Request<commands::EditMessage> request_edit_message(const CoreCommandSender& s, std::string conv,
                                                           std::string target, std::string new_body) {
  return request_command<commands::EditMessage>(s, std::move(conv), std::move(target), std::move(new_body));
}
inline Request<commands::DeleteMessage> request_delete_message(const CoreCommandSender& s, std::string conv,
                                                               std::string target) {
  return request_command<commands::DeleteMessage>(s, std::move(conv), std::move(target));
}
inline Request<commands::BackupIdentity> request_backup_identity(const CoreCommandSender& s, std::string phrase) {
  return request_command<commands::BackupIdentity>(s, std::move(phrase));
}
inline Request<commands::IsFirstDevice> request_is_first_device(const CoreCommandSender& s) {
  return request_command<commands::IsFirstDevice>(s);
}
inline Request<commands::Resume> request_resume(const CoreCommandSender& s) {
  return request_command<commands::Resume>(s);
}
inline Request<commands::ConversationMetaSnapshot> request_conversation_meta_snapshot(const CoreCommandSender& s) {
  // The parts of this reply are copied at different moments, so they may disagree slightly: a
  // conversation can be listed while the display names were taken before or after it changed.
  // Don't treat the reply as one consistent state.
  return request_command<commands::ConversationMetaSnapshot>(s);
}
inline Request<commands::ListMessages> request_list_messages(const CoreCommandSender& s, std::string conv) {
  return request_command<commands::ListMessages>(s, std::move(conv));
}
inline Request<commands::MessagePage> request_message_page(const CoreCommandSender& s, std::string conv,
                                                           std::uint64_t before, std::uint32_t limit) {
  // The bound is 64 bits wide and the limit 32, so swapping them can lose bits without an error:
  // 4294967346 passed as the limit arrives as 50.
  return request_command<commands::MessagePage>(s, std::move(conv), before, limit);
}
inline Request<commands::MessageWindow> request_message_window(const CoreCommandSender& s, std::string conv,
                                                               std::string anchor_id, std::uint32_t radius) {
  // The radius is unsigned, so a caller's -1 would arrive as 4294967295. Do any clamping before
  // the call, since the helper does none.
  return request_command<commands::MessageWindow>(s, std::move(conv), std::move(anchor_id), radius);
}
inline Request<commands::ListedMessage> request_listed_message(const CoreCommandSender& s, std::string conv,
                                                               std::string id) {
  return request_command<commands::ListedMessage>(s, std::move(conv), std::move(id));
}
inline Request<commands::SearchStored> request_search_stored(const CoreCommandSender& s,
                                                             std::vector<std::string> convs, std::string query,
                                                             std::uint32_t limit) {
  // Takes a list of conversations ahead of the query. request_search_open takes the query first
  // and at most one conversation after it.
  return request_command<commands::SearchStored>(s, std::move(convs), std::move(query), limit);
}
inline Request<commands::ListConversations> request_list_conversations(const CoreCommandSender& s) {
  return request_command<commands::ListConversations>(s);
}
inline Request<commands::JoinOpenChannel> request_join_open_channel(const CoreCommandSender& s, std::string conv) {
  return request_command<commands::JoinOpenChannel>(s, std::move(conv));
}
inline Request<commands::ListOpenChannels> request_list_open_channels(const CoreCommandSender& s) {
  return request_command<commands::ListOpenChannels>(s);
}
inline Request<commands::OpenHistory> request_open_history(const CoreCommandSender& s, std::string conv,
                                                           std::uint64_t before_seq, std::uint32_t limit) {
  return request_command<commands::OpenHistory>(s, std::move(conv), before_seq, limit);
}
inline Request<commands::OpenAttachments> request_open_attachments(const CoreCommandSender& s, std::string conv,
                                                                   std::uint64_t before_seq, std::uint32_t limit) {
  return request_command<commands::OpenAttachments>(s, std::move(conv), before_seq, limit);
}
inline Request<commands::OpenContext> request_open_context(const CoreCommandSender& s, std::string conv,
                                                           std::string anchor_id, std::uint32_t radius) {
  return request_command<commands::OpenContext>(s, std::move(conv), std::move(anchor_id), radius);
}
inline Request<commands::ListPinned> request_list_pinned(const CoreCommandSender& s, std::string conv) {
  return request_command<commands::ListPinned>(s, std::move(conv));
}
inline Request<commands::SearchOpen> request_search_open(const CoreCommandSender& s, std::string query,
                                                         std::optional<std::string> conv) {
  // A plain string converts to an optional, so passing the conversation first and the query second
  // still compiles. std::nullopt sends no conversation at all, which the payload keeps distinct
  // from an empty string.
  return request_command<commands::SearchOpen>(s, std::move(query), std::move(conv));
}
inline Request<commands::ListWorkspaces> request_list_workspaces(const CoreCommandSender& s) {
  return request_command<commands::ListWorkspaces>(s);
}
inline Request<commands::ListReadCursors> request_list_read_cursors(const CoreCommandSender& s) {
  return request_command<commands::ListReadCursors>(s);
}
inline Request<commands::SaveDraft> request_save_draft(const CoreCommandSender& s, std::string conversation,
                                                       std::string text, std::string reply_to,
                                                       std::int64_t saved_at_ms) {
  // The caller supplies the time; no clock is read here. The reply target is a plain string, so a
  // draft that answers nothing can only carry an empty one, unlike request_schedule_message, which
  // has an optional for it.
  return request_command<commands::SaveDraft>(s, std::move(conversation), std::move(text), std::move(reply_to),
                                              saved_at_ms);
}
inline Request<commands::ScheduleMessage> request_schedule_message(const CoreCommandSender& s,
                                                                   std::string conversation, std::string body,
                                                                   std::int64_t send_at_ms,
                                                                   std::optional<std::string> reply_to) {
  // The argument order has to stay that of the ScheduleMessage payload: conversation, body,
  // send_at_ms, reply_to. The time is sent as given, even if it has already passed. Recurring
  // messages go through a different payload, ScheduleRecurringMessage, and not through this
  // helper.
  return request_command<commands::ScheduleMessage>(s, std::move(conversation), std::move(body), send_at_ms,
                                                    std::move(reply_to));
}
inline Request<commands::ListScheduled> request_list_scheduled(const CoreCommandSender& s) {
  return request_command<commands::ListScheduled>(s);
}
inline Request<commands::CancelScheduled> request_cancel_scheduled(const CoreCommandSender& s, std::string id) {
  // Takes the scheduled message's id, as answered by request_schedule_message or found in a
  // ScheduledEntry, and not the id a message gets once it is sent. Success carries no value.
  return request_command<commands::CancelScheduled>(s, std::move(id));
}
inline Request<commands::SetBookmark> request_set_bookmark(const CoreCommandSender& s, std::string conversation,
                                                           std::string message_id, bool on, std::int64_t saved_at_ms,
                                                           std::string note) {
  // Integers and bools convert silently, so swapping on with saved_at_ms compiles: a time of
  // 1700000000000 would become on = true, and true would become a time of 1 ms. The note travels
  // even when on is false.
  return request_command<commands::SetBookmark>(s, std::move(conversation), std::move(message_id), on, saved_at_ms,
                                                std::move(note));
}
inline Request<commands::ListBookmarks> request_list_bookmarks(const CoreCommandSender& s) {
  return request_command<commands::ListBookmarks>(s);
}
inline Request<commands::SearchUsers> request_search_users(const CoreCommandSender& s, std::string workspace_id,
                                                           std::string query) {
  return request_command<commands::SearchUsers>(s, std::move(workspace_id), std::move(query));
}

}  // namespace velnor
