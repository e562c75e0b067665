#pragma once
// The records the open-channel operations answer with where a server reply is reshaped: pages of posts
// turned into messages, and the values taken out of administration replies. Fields stand in the order
// their callers read them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/message_page_records.h"
#include "core/wire_message.h"

namespace velnor {

/// A page of a channel's posts as messages. The sequence numbers are those of the first and last post the
/// server sent (0 and 0 for none), also when some of those posts are not shown. A folded page (history
/// and context) has the marks of each message at the same place in `marks`; a page given as the server
/// sent it (attachments) has none.
struct HistoryPage {
  std::vector<WireMessage> messages;
  std::uint64_t oldest_seq = 0;
  std::uint64_t newest_seq = 0;
  bool has_more = false;
  std::vector<MessageMarks> marks;
};

/// The posts around one message, folded, with the bounds and marks as for HistoryPage.
struct ContextPage {
  std::vector<WireMessage> messages;
  std::string anchor_id;
  std::uint64_t oldest_seq = 0;
  std::uint64_t newest_seq = 0;
  bool has_more_before = false;
  bool has_more_after = false;
  std::vector<MessageMarks> marks;
};

/// A thread: its root as a reader sees it (none when it is deleted or not shown), with its marks, and the
/// replies to it a reader sees, oldest first, with theirs.
struct ThreadPage {
  std::optional<WireMessage> root;
  MessageMarks root_marks;
  std::vector<WireMessage> replies;
  std::vector<MessageMarks> marks;
};

/// Whether a channel's public view is on, and the server's token for it.
struct PublicView {
  bool enabled = false;
  std::string token;
  friend bool operator==(const PublicView&, const PublicView&) = default;
};

/// What moving messages to another conversation did, as the server counts it.
struct RerouteResult {
  std::vector<std::string> moved_ids;
  std::uint32_t moved = 0;
  std::string root_id;
  friend bool operator==(const RerouteResult&, const RerouteResult&) = default;
};

/// What merging a channel into another did, as the server counts it.
struct MergeResult {
  std::string name;
  std::uint32_t moved = 0;
  std::uint32_t members_added = 0;
  friend bool operator==(const MergeResult&, const MergeResult&) = default;
};

/// What folding messages into a thread did, as the server counts it.
struct ConsolidateResult {
  std::string root_id;
  std::vector<std::string> folded_ids;
  std::uint32_t folded = 0;
  friend bool operator==(const ConsolidateResult&, const ConsolidateResult&) = default;
};

/// A search result: the conversation (an open channel, for the server's search) and the message found in it.
struct SearchHit {
  std::string conversation;
  WireMessage message;
};

/// The pair answered by moving a channel to another workspace, in this order.
struct TransferResult {
  std::vector<std::string> dropped;  // members dropped from the channel
  std::vector<std::string> invited;  // users invited into the workspace
  friend bool operator==(const TransferResult&, const TransferResult&) = default;
};

}  // namespace velnor
