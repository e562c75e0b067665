// The reading tools: conversations, workspaces, open channels, users, messages page by page, the unread
// catch-up, search, pins, bookmarks and scheduled messages. Each call starts from nothing: kinds, read
// cursors and timelines are asked of the core again every time.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/mcp/mcp_core_access.h"
#include "desktop/mcp/mcp_records.h"
#include "desktop/mcp/mcp_tool_args.h"
#include "desktop/mcp/mcp_tool_bodies.h"
#include "native/commands/request_helpers.h"

namespace velnor::desktop {

namespace {

// The bounds of the reading tools.
constexpr std::uint64_t kReadDefaultLimit = 50;
// A larger `limit` is lowered to this rather than refused.
constexpr std::uint64_t kReadMaxLimit = 500;
// Only one page is fetched, so with more new messages than this in a channel, the older ones do
// not show up as unread.
constexpr std::uint32_t kUnreadOpenFetch = 100;     // newest messages fetched per open channel
constexpr std::size_t kUnreadPerConversation = 30;  // unread messages listed per conversation
constexpr std::size_t kUnreadTotal = 200;           // no further conversation once this many are listed
// Server and local hits share this one bound; the server's come first.
constexpr std::size_t kSearchMaxResults = 50;

constexpr std::string_view kNotInLocalStore = "that message isn't in this device's local store";
constexpr std::string_view kBeforeAndAround = "pass either before or around_message_id, not both";
constexpr std::string_view kServerSearchFailed = "public-channel (server-side) search failed: ";

/// The page size: 1 for 0, at most 500, 50 when the argument is absent or no non-negative integer.
std::uint32_t mcp_page_size(const json::Value& args) {
  // Zero and absence are told apart here: no value gives the default of 50, while a given 0 goes
  // on to the clamp and becomes 1.
  const auto n = count_arg(args, "limit");
  if (!n) return kReadDefaultLimit;
  // The clamp runs on 64 bits before the cast. A limit of 4294967297 becomes 500; cast first, it
  // would wrap to 1.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 1, kReadMaxLimit));
}

// The pointer looks into `metas`, so it holds only while that vector lives unchanged. It is null
// when no conversation has the id, which callers must check.
const ConvMeta* mcp_find_meta(const std::vector<ConvMeta>& metas, std::string_view id) {
  const auto it = std::find_if(metas.begin(), metas.end(), [&](const ConvMeta& m) { return m.id == id; });
  return it == metas.end() ? nullptr : &*it;
}

/// The page of a stored conversation that the store answered, as read_messages gives it.
json::Value mcp_local_page(std::string conv, const VisiblePage& page) {
  json::Value o = json::Value::object();
  o.set("conversation_id", std::move(conv));
  o.set("messages", mcp_message_list_json(page.messages));
  o.set("has_more", page.has_more);
  // The cursor is given only when older messages remain, for example "local:1200" for an oldest
  // position of 1200. Passed back as `before`, it is parsed with the same prefix. Both branches
  // are wrapped in json::Value because a conditional expression needs one common type.
  o.set("next_cursor",
        page.has_more ? json::Value(make_cursor(kLocalCursor, page.oldest_position)) : json::Value(nullptr));
  return o;
}

/// The unread messages of a folded timeline: the first 30, in its order, that are newer than the read
/// cursor and not the user's own.
std::vector<WireMessage> mcp_unread_of(std::vector<WireMessage> visible, std::int64_t last_read_ms,
                                   std::string_view self_user) {
  // The timeline is taken by value, so the messages picked can be moved out of it.
  std::vector<WireMessage> unread;
  for (auto& m : visible) {
    // Tested before the message is looked at, so the list stops at 30 and any later unread
    // messages are dropped without a mark.
    if (unread.size() == kUnreadPerConversation) break;
    // The comparison is strict: with a cursor of 1000, messages sent at 900 and 1000 count as read
    // and one sent at 1001 is unread.
    if (m.sent_at > last_read_ms && m.sender_user != self_user) unread.push_back(std::move(m));
  }
  return unread;
}

}  // namespace

// Merges two requests: the conversations, from the server or else the local snapshot, and the read
// cursors, joined to them by conversation id. Only a failure of both conversation sources, or of
// getting the core handle, makes the tool fail.
McpToolTask tool_list_conversations(platform::App& app, const json::Value&) {
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  std::string self_user;
  std::vector<ConvMeta> conversations;
  DisplayNames names;
  // The server's list first; the local snapshot when the server cannot answer.
  auto listed = co_await request_list_conversations(*sender);
  if (listed) {
    self_user = std::move(listed->self_user);
    conversations = std::move(listed->conversations);
    names = std::move(listed->display_names);
  } else {
    auto snapshot = co_await request_conversation_meta_snapshot(*sender);
    // When both sources fail, the client sees the snapshot's error; the server's is dropped.
    if (!snapshot) co_return ToolOutcome::error(std::move(snapshot).error());
    self_user = std::move(snapshot->self_user_id);
    conversations = std::move(snapshot->conversations);
    names = std::move(snapshot->display_names);
  }

  std::map<std::string, std::int64_t, std::less<>> read_ms;  // without cursors every last_read_ms is null
  // A failure here is tolerated, since the list is useful without cursors. For a conversation
  // named twice, the later cursor wins.
  if (auto cursors = co_await request_list_read_cursors(*sender)) {
    for (const auto& c : *cursors) read_ms.insert_or_assign(c.conversation, c.last_read_ms);
  }

  json::Value list = json::Value::array();
  for (const ConvMeta& meta : conversations) {
    if (meta.archived) continue;
    const auto cursor = read_ms.find(meta.id);
    // No cursor becomes null, which a client can tell from a cursor that stands at 0.
    list.push_back(mcp_conversation_json(
        meta, cursor == read_ms.end() ? std::nullopt : std::optional<std::int64_t>(cursor->second)));
  }
  json::Value display_names = json::Value::object();
  for (const auto& [user, name] : names) display_names.set(user, name);
  json::Value o = json::Value::object();
  o.set("self_user", std::move(self_user));
  o.set("display_names", std::move(display_names));
  o.set("conversations", std::move(list));
  co_return ToolOutcome::json(std::move(o));
}

McpToolTask tool_list_workspaces(platform::App& app, const json::Value&) {
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  auto listed = co_await request_list_workspaces(*sender);
  // There is no local fallback here, unlike in tool_list_conversations: a failed request is the
  // tool's answer.
  if (!listed) co_return ToolOutcome::error(std::move(listed).error());
  json::Value workspaces = json::Value::array();
  for (const auto& w : listed->workspaces) workspaces.push_back(mcp_workspace_json(w));
  json::Value o = json::Value::object();
  o.set("active_workspace_id", std::move(listed->active_id));
  o.set("workspaces", std::move(workspaces));
  co_return ToolOutcome::json(std::move(o));
}

// Lists the open channels the core reports, without the archived ones. An empty array means there
// were none to list; a failed request is an error instead.
McpToolTask tool_list_open_channels(platform::App& app, const json::Value&) {
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  auto listed = co_await request_list_open_channels(*sender);
  if (!listed) co_return ToolOutcome::error(std::move(listed).error());
  json::Value channels = json::Value::array();
  for (const auto& meta : *listed) {
    if (!meta.archived) channels.push_back(mcp_channel_json(meta));
  }
  co_return ToolOutcome::json(json::Value::object().set("channels", std::move(channels)));
}

// The coroutine keeps `args` only as a reference, so everything needed from it is read before the
// first co_await. The other tools with arguments follow the same order.
McpToolTask tool_search_users(platform::App& app, const json::Value& args) {
  auto query = required_str_arg(args, "query");
  if (!query) co_return ToolOutcome::error(std::move(query).error());
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  std::string workspace;
  // A given workspace is used as it stands. The active one is asked for only when the argument is
  // absent, and failing to learn it ends the call.
  if (auto given = optional_str_arg(args, "workspace_id")) {
    workspace = std::move(*given);
  } else {
    auto active = co_await active_workspace_for_mcp(*sender);
    if (!active) co_return ToolOutcome::error(std::move(active).error());
    workspace = std::move(*active);
  }
  auto found = co_await request_search_users(*sender, std::move(workspace), std::move(*query));
  if (!found) co_return ToolOutcome::error(std::move(found).error());
  json::Value users = json::Value::array();
  for (const auto& u : *found) users.push_back(mcp_user_json(u));
  co_return ToolOutcome::json(json::Value::object().set("users", std::move(users)));
}

// Takes one of four paths: the conversation is an open channel or a stored one, and the client
// wants a page or a window around a message. A page answers has_more and next_cursor; a window
// answers has_more_before and has_more_after and no cursor.
McpToolTask tool_read_messages(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  const std::uint32_t limit = mcp_page_size(args);
  const auto before = optional_str_arg(args, "before");
  const auto around = optional_str_arg(args, "around_message_id");
  // Refused before the core is asked for anything, since the two arguments select different
  // requests.
  if (before && around) co_return ToolOutcome::error(std::string(kBeforeAndAround));
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  // Where the history is kept decides both the request and the cursor prefix, so it must be known
  // before `before` can be parsed.
  auto source = co_await history_source_for_mcp(*sender, *conv);
  if (!source) co_return ToolOutcome::error(std::move(source).error());
  const bool open = *source == McpHistory::Server;
  // The window requests take a radius in place of a page size: limit 50 gives 25, 500 gives 250,
  // and 1 gives 1, because the maximum keeps the halved value from reaching 0.
  const std::uint32_t radius = std::max<std::uint32_t>(limit / 2, 1);

  if (open && around) {
    auto page = co_await request_open_context(*sender, *conv, *around, radius);
    if (!page) {
      std::string failed = std::move(page).error();
      // The request's own error is not answered directly: open_read_error receives it along with
      // the conversation, and its result becomes the tool's error.
      std::string error = co_await open_read_error(*sender, *conv, std::move(failed));
      co_return ToolOutcome::error(std::move(error));
    }
    // Folded before the object is filled, because fold_timeline still needs the id that is moved
    // into the object below.
    json::Value messages = mcp_message_list_json(fold_timeline(*conv, std::move(page->messages)));
    json::Value o = json::Value::object();
    o.set("conversation_id", std::move(*conv));
    o.set("messages", std::move(messages));
    o.set("has_more_before", page->has_more_before);
    o.set("has_more_after", page->has_more_after);
    co_return ToolOutcome::json(std::move(o));
  }
  if (open) {
    std::uint64_t position = 0;  // the newest page
    if (before) {
      // Only a cursor made for open channels passes: "open:1200" gives position 1200, while
      // "local:1200" is refused with kInvalidCursor, so a stored position is never sent to the
      // server as a sequence number.
      auto parsed = parse_cursor(*before, kOpenCursor);
      if (!parsed) co_return ToolOutcome::error(std::move(parsed).error());
      position = *parsed;
    }
    auto page = co_await request_open_history(*sender, *conv, position, limit);
    if (!page) {
      std::string failed = std::move(page).error();
      std::string error = co_await open_read_error(*sender, *conv, std::move(failed));
      co_return ToolOutcome::error(std::move(error));
    }
    json::Value messages = mcp_message_list_json(fold_timeline(*conv, std::move(page->messages)));
    json::Value o = json::Value::object();
    o.set("conversation_id", std::move(*conv));
    o.set("messages", std::move(messages));
    o.set("has_more", page->has_more);
    // Both has_more and the cursor come from the page as fetched, not from the folded list.
    // Folding can leave fewer messages than `limit`, so a short list does not mean that the
    // history has ended.
    o.set("next_cursor", page->has_more ? json::Value(make_cursor(kOpenCursor, page->oldest_seq)) : json::Value(nullptr));
    co_return ToolOutcome::json(std::move(o));
  }

  // A stored conversation: the store reads the page, or the window, by its stored position.
  if (around) {
    auto window = co_await request_message_window(*sender, *conv, *around, radius);
    if (!window) co_return ToolOutcome::error(std::move(window).error());
    // Two levels are checked: the outer result fails when the request did, and the inner value is
    // empty when the store has no such message. Each gets its own error text.
    if (!*window) co_return ToolOutcome::error(std::string(kNotInLocalStore));
    json::Value o = json::Value::object();
    o.set("conversation_id", std::move(*conv));
    o.set("messages", mcp_message_list_json((*window)->messages));
    o.set("has_more_before", (*window)->has_more_before);
    o.set("has_more_after", (*window)->has_more_after);
    co_return ToolOutcome::json(std::move(o));
  }
  std::uint64_t position = 0;  // the newest page
  if (before) {
    // The counterpart of the open-channel check: here "local:1200" is accepted and "open:1200"
    // refused.
    auto parsed = parse_cursor(*before, kLocalCursor);
    if (!parsed) co_return ToolOutcome::error(std::move(parsed).error());
    position = *parsed;
  }
  auto page = co_await request_message_page(*sender, *conv, position, limit);
  if (!page) co_return ToolOutcome::error(std::move(page).error());
  co_return ToolOutcome::json(mcp_local_page(std::move(*conv), *page));
}

// Walks the read cursors, not the conversations, so a conversation without a cursor does not
// appear. Each one's messages are fetched, folded and filtered by mcp_unread_of, and those with
// nothing unread are left out.
McpToolTask tool_read_unreads(platform::App& app, const json::Value& args) {
  const auto only = optional_str_arg(args, "conversation_id");
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  auto snapshot = co_await request_conversation_meta_snapshot(*sender);
  if (!snapshot) co_return ToolOutcome::error(std::move(snapshot).error());
  auto cursors = co_await request_list_read_cursors(*sender);
  // Unlike in tool_list_conversations, missing cursors are fatal: without them nothing can be
  // called unread.
  if (!cursors) co_return ToolOutcome::error(std::move(cursors).error());

  std::size_t total = 0;
  json::Value entries = json::Value::array();
  for (const auto& cursor : *cursors) {
    if (only && *only != cursor.conversation) continue;
    const ConvMeta* meta = mcp_find_meta(snapshot->conversations, cursor.conversation);
    // A cursor whose conversation is not in the snapshot is still followed; it is listed with an
    // empty name.
    if (meta != nullptr && meta->archived) continue;
    std::vector<WireMessage> records;
    // Without metadata the kind is passed as empty, which leaves only the conversation id to tell
    // an open channel by.
    if (is_open_channel_for_mcp(cursor.conversation, meta != nullptr ? std::string_view(meta->kind) : "")) {
      // Position 0 asks for the newest page, as in tool_read_messages.
      auto page = co_await request_open_history(*sender, cursor.conversation, 0, kUnreadOpenFetch);
      if (!page) continue;  // a conversation that cannot be read is left out
      records = std::move(page->messages);
    } else {
      // A stored conversation is requested without a position or limit; the cut to 30 comes later,
      // in mcp_unread_of.
      auto timeline = co_await request_list_messages(*sender, cursor.conversation);
      if (!timeline) continue;
      records = std::move(*timeline);
    }
    std::vector<WireMessage> unread =
        mcp_unread_of(fold_timeline(cursor.conversation, std::move(records)), cursor.last_read_ms, snapshot->self_user_id);
    if (unread.empty()) continue;
    total += unread.size();
    json::Value entry = json::Value::object();
    entry.set("conversation_id", cursor.conversation);
    entry.set("name", meta != nullptr ? meta->name : std::string());
    entry.set("last_read_ms", cursor.last_read_ms);
    entry.set("unread_messages", mcp_message_list_json(unread));
    entries.push_back(std::move(entry));
    // Checked after the entry is added, so a conversation is never cut short by the total. With
    // 190 listed, one more may bring 30 and end the loop at 220; the most possible is 199 + 30 =
    // 229.
    if (total >= kUnreadTotal) break;
  }
  co_return ToolOutcome::json(json::Value::object().set("unreads", std::move(entries)));
}

// Joins two searches: the server's over open channels, then this device's store for the places
// left. The answer does not say which search a hit came from, but `note` tells when the server's
// part is missing.
McpToolTask tool_search_messages(platform::App& app, const json::Value& args) {
  auto query = required_str_arg(args, "query");
  if (!query) co_return ToolOutcome::error(std::move(query).error());
  const auto only = optional_str_arg(args, "conversation_id");
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  json::Value::Array results;
  // Stays null unless the server search fails.
  json::Value note = nullptr;
  // Open channels are searched by the server.
  auto server_hits = co_await request_search_open(*sender, *query, only);
  if (server_hits) {
    for (const auto& hit : *server_hits) results.push_back(mcp_search_hit_json(hit.conversation, hit.message));
  } else {
    // The failure becomes a note instead of an error, so hits from the local store can still be
    // answered.
    note = std::string(kServerSearchFailed) + server_hits.error();
  }
  auto snapshot = co_await request_conversation_meta_snapshot(*sender);
  if (!snapshot) co_return ToolOutcome::error(std::move(snapshot).error());

  // Encrypted conversations are searched here, in this device's store, ignoring case, through its search
  // index; a search the store cannot make finds nothing, as a conversation that cannot be read does.
  if (results.size() < kSearchMaxResults) {
    std::vector<std::string> convs;
    for (const ConvMeta& meta : snapshot->conversations) {
      // Open channels are left out because the server has just searched them, so no message is
      // looked for in both places.
      if (meta.kind == kOpenChannelKind || meta.archived || (only && *only != meta.id)) continue;
      convs.push_back(meta.id);
    }
    // With 12 hits from the server, the store may add 38.
    const auto room = static_cast<std::uint32_t>(kSearchMaxResults - results.size());
    if (auto hits = co_await request_search_stored(*sender, std::move(convs), *query, room)) {
      for (const SearchHit& hit : *hits) results.push_back(mcp_search_hit_json(hit.conversation, hit.message));
    }
  }
  // The server request carries no limit, so its hits alone may exceed the bound: 70 would be cut
  // to the first 50 here.
  if (results.size() > kSearchMaxResults) results.resize(kSearchMaxResults);
  json::Value o = json::Value::object();
  o.set("results", json::Value(std::move(results)));
  o.set("note", std::move(note));
  co_return ToolOutcome::json(std::move(o));
}

McpToolTask tool_list_pinned(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  // The id has no further use in this call, so it is moved into the request.
  auto pinned = co_await request_list_pinned(*sender, std::move(*conv));
  if (!pinned) co_return ToolOutcome::error(std::move(pinned).error());
  // Pinned records as the core gives them: an open channel's pins are folded as its pages are.
  co_return ToolOutcome::json(json::Value::object().set("pinned", mcp_message_list_json(*pinned)));
}

// Takes no arguments. The bookmarks keep the order in which the core lists them.
McpToolTask tool_list_bookmarks(platform::App& app, const json::Value&) {
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  auto listed = co_await request_list_bookmarks(*sender);
  if (!listed) co_return ToolOutcome::error(std::move(listed).error());
  json::Value bookmarks = json::Value::array();
  for (const auto& b : *listed) bookmarks.push_back(mcp_bookmark_json(b));
  co_return ToolOutcome::json(json::Value::object().set("bookmarks", std::move(bookmarks)));
}

McpToolTask tool_list_scheduled_messages(platform::App& app, const json::Value&) {
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());
  auto listed = co_await request_list_scheduled(*sender);
  // A failed request is an error, while an empty list answers an empty array, so the client can
  // tell the two apart.
  if (!listed) co_return ToolOutcome::error(std::move(listed).error());
  json::Value scheduled = json::Value::array();
  for (const auto& s : *listed) scheduled.push_back(mcp_scheduled_json(s));
  co_return ToolOutcome::json(json::Value::object().set("scheduled", std::move(scheduled)));
}

}  // namespace velnor::desktop
