// The acting tools: send, react, edit and delete messages, bookmark, draft, schedule and cancel, open
// direct and group messages and join open channels, each as the signed-in user. After each change the
// window is told at once, since the change did not come from it: the new record itself for the message
// tools, a notice naming what changed for the others. Only messages sent through this server in this run
// can be edited or deleted through it, and only in the conversation they were sent to.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/text.h"
#include "desktop/events/event_forwarder.h"
#include "desktop/mcp/mcp_core_access.h"
#include "desktop/mcp/mcp_state.h"
#include "desktop/mcp/mcp_tool_args.h"
#include "desktop/mcp/mcp_tool_bodies.h"
#include "desktop/views/ui_event.h"
#include "native/commands/request_helpers.h"
#include "platform/events/event_sink.h"

namespace velnor::desktop {

namespace {

// The refusal of check_mcp_sent_message, shared by the edit and delete tools.
constexpr std::string_view kNotSentHere =
    "only messages sent through this MCP server in the current app session can be edited or deleted";
constexpr std::string_view kSendAtInPast =
    "send_at_ms is in the past — it must be a future Unix-epoch time in milliseconds";
constexpr std::string_view kTooFewPeers = "peers needs at least 2 other user ids — for one person use open_dm";

// The scopes of the local-state notices.
constexpr std::string_view kBookmarksScope = "bookmarks";
constexpr std::string_view kDraftsScope = "drafts";
// Names the notice sent after a direct or group message is opened and after a channel is joined.
constexpr std::string_view kConversationsScope = "conversations";

// The common way out for whatever these tools tell the window: message records, local-state
// notices and scheduled notices are all serialized here and go out under the one event name.
void emit_ui_event(platform::App& app, UiEvent event) {
  std::string payload;
  ui_event_serialize(event, payload);
  (void)app.events.emit(kCoreEventName, std::move(payload));  // a window that misses it reads again later
}

/// The local-state notice of `scope`.
void emit_velnor_event(platform::App& app, std::string_view scope) {
  emit_ui_event(app, UiEvent{UiEvent::LocalState{std::string(scope)}});
}

// Scheduling and cancelling send this same notice, with no id set in it, so it says that something
// changed and not what.
void emit_scheduled_notice(platform::App& app) { emit_ui_event(app, UiEvent{CoreEvent::Scheduled{}}); }

void mcp_diagnose(platform::App& app, std::string_view line) {
  // The state is looked up on each call, since it may not be there; the line then goes to standard
  // error and is not lost.
  if (const auto state = app.state.get<McpState>()) return state->diagnose(line);
  actor::write_stderr_line(line);
}

/// Hands the interface the stored record `message` of `conv` as a message event, so that the window has it
/// before the client has its answer. A record it cannot find is a diagnostic line, never the tool's failure.
boost::asio::awaitable<void> mcp_echo_sent_message(platform::App& app, const CoreCommandSender& sender,
                                                   std::string conv, std::string message) {
  // The ids are taken by value because the coroutine's frame must own them across this await. The
  // application and the sender are only references, so they have to outlive it; the tools here
  // await the echo at once, with the sender in their own frame.
  auto record = co_await request_listed_message(sender, conv, message);
  if (!record) {
    // The escaping keeps a control character in an id or an error text, such as a newline, from
    // breaking the diagnostic into several lines.
    mcp_diagnose(app, fmt::format("mcp echo: local timeline read failed for {}: {}", escape_control_chars(conv),
                                  escape_control_chars(record.error())));
    co_return;
  }
  // Two layers are told apart: the outer Result says whether the read worked, the optional inside
  // it whether the message was found. Both must hold before the double dereference below.
  if (!*record) {
    mcp_diagnose(app, fmt::format("mcp echo: sent message absent from the local store for {}",
                                  escape_control_chars(conv)));
    co_return;
  }
  emit_ui_event(app, UiEvent{CoreEvent::Message{std::move(conv), std::move(**record), false, false}});
}

// The conversation and the message are stored as one pair, and adding a pair twice changes
// nothing. Without an McpState nothing is remembered, so a later edit or delete of the message is
// refused.
void remember_sent(platform::App& app, McpSentMessage sent) {
  if (const auto state = app.state.get<McpState>())
    state->sent_ids().with([&](std::set<McpSentMessage>& ids) { ids.insert(std::move(sent)); });
}

void forget_sent(platform::App& app, const McpSentMessage& sent) {
  if (const auto state = app.state.get<McpState>())
    state->sent_ids().with([&](std::set<McpSentMessage>& ids) { ids.erase(sent); });
}

/// Refuses a message that was not sent through this server, to this conversation, in this run.
Result<void, std::string> check_mcp_sent_message(platform::App& app, const McpSentMessage& sent) {
  const auto state = app.state.get<McpState>();
  // Without a state the && stops before the set is touched and the message counts as unknown. The
  // pair is matched as a whole: a message sent as {"c1", "m1"} is not known as {"c2", "m1"}.
  const bool known =
      state && state->sent_ids().with([&](const std::set<McpSentMessage>& ids) { return ids.contains(sent); });
  if (!known) return unexpected(std::string(kNotSentHere));
  return {};
}

/// The workspace given, or else the active one.
boost::asio::awaitable<Result<std::string, std::string>> workspace_for_mcp(const json::Value& args,
                                                                           const CoreCommandSender& sender) {
  // The core is asked for the active workspace only when the arguments yield none, so a call that
  // names one costs no extra request.
  if (auto given = optional_str_arg(args, "workspace_id")) co_return std::move(*given);
  auto active = co_await active_workspace_for_mcp(sender);
  co_return active;
}

json::Value one_member(std::string_view key, json::Value value) {
  json::Value o = json::Value::object();
  o.set(key, std::move(value));
  return o;
}

}  // namespace

// Like the other tools here, this is a coroutine that holds app and args by reference: the caller
// must keep both alive until the task has finished. The arguments are checked in turn and the
// first bad one is the answer, before any request is made.
McpToolTask tool_send_message(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  auto body = required_str_arg(args, "body");
  if (!body) co_return ToolOutcome::error(std::move(body).error());
  auto reply_to = optional_str_arg(args, "reply_to");
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  // The empty error is only a starting value, since a Result has to hold something; both branches
  // below replace it.
  Result<std::string, std::string> sent = unexpected(std::string());
  if (reply_to) {
    // The conversation id is copied because it is needed again for the remembered pair and the
    // echo, while the body and the reply id are used here for the last time and moved.
    sent = co_await request_send_reply(*sender, *conv, std::move(*body), std::move(*reply_to));
  } else {
    sent = co_await request_send_message(*sender, *conv, std::move(*body));
  }
  if (!sent) co_return ToolOutcome::error(std::move(sent).error());
  // Remembered before the echo is awaited: the message is already sent, so it must be open to
  // editing even if the echo finds no record of it. A failed send has returned above and leaves
  // nothing behind.
  remember_sent(app, McpSentMessage{*conv, *sent});
  // The message id is copied into the echo because the answer below still needs it.
  co_await mcp_echo_sent_message(app, *sender, *conv, *sent);
  co_return ToolOutcome::json(one_member("message_id", std::move(*sent)));
}

McpToolTask tool_react(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  auto message = required_str_arg(args, "message_id");
  if (!message) co_return ToolOutcome::error(std::move(message).error());
  auto emoji = required_str_arg(args, "emoji");
  if (!emoji) co_return ToolOutcome::error(std::move(emoji).error());
  const json::Value* remove_arg = tool_arg(args, "remove");
  // Only a JSON true removes the reaction. A missing member, the string "true" or the number 1 all
  // add it, without an error.
  const bool remove = remove_arg != nullptr && remove_arg->is_bool() && remove_arg->as_bool();
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  auto record = co_await request_react(*sender, *conv, std::move(*message), std::move(*emoji), remove);
  if (!record) co_return ToolOutcome::error(std::move(record).error());
  // The echo looks up the id that the request answered with; the message_id argument has been
  // moved away by now.
  co_await mcp_echo_sent_message(app, *sender, std::move(*conv), std::move(*record));
  // Reports the reaction's state after the call: a successful removal answers false, which is not
  // a failure.
  co_return ToolOutcome::json(one_member("reacted", !remove));
}

McpToolTask tool_edit_message(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  auto message = required_str_arg(args, "message_id");
  if (!message) co_return ToolOutcome::error(std::move(message).error());
  auto new_body = required_str_arg(args, "new_body");
  if (!new_body) co_return ToolOutcome::error(std::move(new_body).error());
  // Comes before the core handle is fetched, so a message not sent here is refused without any
  // request. The pair is built from copies, as both ids are still needed below.
  if (auto known = check_mcp_sent_message(app, {*conv, *message}); !known)
    co_return ToolOutcome::error(std::move(known).error());
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  auto record = co_await request_edit_message(*sender, *conv, std::move(*message), std::move(*new_body));
  if (!record) co_return ToolOutcome::error(std::move(record).error());
  co_await mcp_echo_sent_message(app, *sender, std::move(*conv), std::move(*record));
  co_return ToolOutcome::json(one_member("edited", true));
}

McpToolTask tool_delete_message(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  auto message = required_str_arg(args, "message_id");
  if (!message) co_return ToolOutcome::error(std::move(message).error());
  // Kept as a copy of its own: the message id is moved into the delete request, and forget_sent
  // needs the whole pair afterwards.
  const McpSentMessage sent{*conv, *message};
  if (auto known = check_mcp_sent_message(app, sent); !known) co_return ToolOutcome::error(std::move(known).error());
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  auto record = co_await request_delete_message(*sender, *conv, std::move(*message));
  if (!record) co_return ToolOutcome::error(std::move(record).error());
  // Done only once the delete has succeeded. A failed delete keeps the pair, so the client can try
  // again; after a success, another edit or delete of the message is refused with kNotSentHere.
  forget_sent(app, sent);
  co_await mcp_echo_sent_message(app, *sender, std::move(*conv), std::move(*record));
  co_return ToolOutcome::json(one_member("deleted", true));
}

McpToolTask tool_set_bookmark(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  auto message = required_str_arg(args, "message_id");
  if (!message) co_return ToolOutcome::error(std::move(message).error());
  const bool on = bool_arg(args, "on", true);
  auto note = optional_str_arg(args, "note");
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  // The values for a bookmark that does not exist yet: saved now, with the given note or an empty
  // one.
  std::int64_t saved_at_ms = unix_now_ms();
  std::string kept_note = note.value_or(std::string());
  if (on) {
    // Saving again keeps the first time it was saved and, without a new note, its note.
    auto bookmarks = co_await request_list_bookmarks(*sender);
    // A failed listing ends the tool before anything changes. Going on would replace the first
    // saving time of an existing bookmark with the current one.
    if (!bookmarks) co_return ToolOutcome::error(std::move(bookmarks).error());
    // Matched by message id alone; the conversation is not compared.
    const auto it = std::find_if(bookmarks->begin(), bookmarks->end(),
                                 [&](const proto::Bookmark& b) { return b.message_id == *message; });
    // For a bookmark saved at 1000 with the note "a", a call at 5000 without a note sends 1000 and
    // "a" again, and a call with the note "b" sends 1000 and "b".
    if (it != bookmarks->end()) {
      saved_at_ms = it->saved_at_ms;
      if (!note) kept_note = it->note;
    }
  }
  // When the bookmark is being removed the lookup above is skipped, so the request carries the
  // current time and whatever note was given.
  auto set = co_await request_set_bookmark(*sender, std::move(*conv), std::move(*message), on, saved_at_ms,
                                           std::move(kept_note));
  if (!set) co_return ToolOutcome::error(std::move(set).error());
  emit_velnor_event(app, kBookmarksScope);
  co_return ToolOutcome::json(one_member("bookmarked", on));
}

McpToolTask tool_save_draft(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  // Read with any_str_arg and not required_str_arg, because an empty text has a meaning here and
  // must get through.
  auto text = any_str_arg(args, "text");
  if (!text) co_return ToolOutcome::error(std::move(text).error());
  auto reply_to = optional_str_arg(args, "reply_to");
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  // Worked out before the text is moved into the request; asked afterwards, a moved-from string
  // could give either answer.
  const bool cleared = text->empty();  // an empty text is how a draft is cleared
  const std::int64_t saved_at_ms = unix_now_ms();
  // A draft that replies to nothing is passed with an empty string, whereas tool_schedule_message
  // hands on the optional itself.
  auto saved = co_await request_save_draft(*sender, std::move(*conv), std::move(*text),
                                           reply_to.value_or(std::string()), saved_at_ms);
  if (!saved) co_return ToolOutcome::error(std::move(saved).error());
  emit_velnor_event(app, kDraftsScope);
  json::Value o = json::Value::object();
  // Exactly one of the two members is true in an answer.
  o.set("draft_saved", !cleared);
  o.set("draft_cleared", cleared);
  co_return ToolOutcome::json(std::move(o));
}

McpToolTask tool_schedule_message(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  auto body = required_str_arg(args, "body");
  if (!body) co_return ToolOutcome::error(std::move(body).error());
  auto send_at_ms = i64_arg(args, "send_at_ms");
  if (!send_at_ms) co_return ToolOutcome::error(std::move(send_at_ms).error());
  // The present moment counts as past: at 5000, a time of 5000 is refused and 5001 passes. The
  // clock is read once, before the request is awaited, so a time only just ahead may have gone by
  // when the core gets it.
  if (*send_at_ms <= unix_now_ms()) co_return ToolOutcome::error(std::string(kSendAtInPast));
  auto reply_to = optional_str_arg(args, "reply_to");
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  auto scheduled =
      co_await request_schedule_message(*sender, std::move(*conv), std::move(*body), *send_at_ms, std::move(reply_to));
  if (!scheduled) co_return ToolOutcome::error(std::move(scheduled).error());
  emit_scheduled_notice(app);
  json::Value o = json::Value::object();
  o.set("scheduled_id", std::move(*scheduled));
  o.set("send_at_ms", *send_at_ms);
  co_return ToolOutcome::json(std::move(o));
}

McpToolTask tool_cancel_scheduled(platform::App& app, const json::Value& args) {
  auto id = required_str_arg(args, "scheduled_id");
  if (!id) co_return ToolOutcome::error(std::move(id).error());
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  // No id is checked against a list here; an error from the core becomes the tool's answer, and
  // the window gets no notice.
  auto cancelled = co_await request_cancel_scheduled(*sender, std::move(*id));
  if (!cancelled) co_return ToolOutcome::error(std::move(cancelled).error());
  emit_scheduled_notice(app);
  co_return ToolOutcome::json(one_member("cancelled", true));
}

McpToolTask tool_open_dm(platform::App& app, const json::Value& args) {
  auto peer = required_str_arg(args, "peer");
  if (!peer) co_return ToolOutcome::error(std::move(peer).error());
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  // Needs the sender first, since finding the active workspace goes through it.
  auto workspace = co_await workspace_for_mcp(args, *sender);
  if (!workspace) co_return ToolOutcome::error(std::move(workspace).error());
  auto opened = co_await request_open_dm(*sender, std::move(*peer), std::move(*workspace));
  if (!opened) co_return ToolOutcome::error(std::move(opened).error());
  emit_velnor_event(app, kConversationsScope);
  co_return ToolOutcome::json(one_member("conversation_id", std::move(*opened)));
}

McpToolTask tool_open_group_dm(platform::App& app, const json::Value& args) {
  std::vector<std::string> peers = str_list_arg(args, "peers");  // duplicates are the core's to judge
  // Repeated entries count: two equal ids pass this test, while a missing or one-entry list does
  // not.
  if (peers.size() < 2) co_return ToolOutcome::error(std::string(kTooFewPeers));
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  auto workspace = co_await workspace_for_mcp(args, *sender);
  if (!workspace) co_return ToolOutcome::error(std::move(workspace).error());
  auto opened = co_await request_open_group_dm(*sender, std::move(peers), std::move(*workspace));
  if (!opened) co_return ToolOutcome::error(std::move(opened).error());
  emit_velnor_event(app, kConversationsScope);
  co_return ToolOutcome::json(one_member("conversation_id", std::move(*opened)));
}

McpToolTask tool_join_open(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  // The server does not answer a join, whatever its id names: only a channel it lists is joined, so that
  // no id becomes a conversation of this device that no one has.
  auto listed = co_await is_listed_open_channel(*sender, *conv);
  // A listing that fails and a listing without the channel give different errors, and neither goes
  // on to the join.
  if (!listed) co_return ToolOutcome::error(std::move(listed).error());
  if (!*listed) co_return ToolOutcome::error(std::string(kUnknownOpenChannel));
  // The id is copied, because the answer at the end returns it.
  auto joined = co_await request_join_open_channel(*sender, *conv);
  if (!joined) co_return ToolOutcome::error(std::move(joined).error());
  // The conversation list takes the channel in now, as the window's refresh would: the tools that read
  // it (names, kinds, unreads) know the channel without waiting for a window. The join stands whatever
  // the refresh answers.
  (void)co_await request_list_conversations(*sender);
  emit_velnor_event(app, kConversationsScope);
  co_return ToolOutcome::json(one_member("joined", std::move(*conv)));
}

}  // namespace velnor::desktop
