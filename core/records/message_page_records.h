#pragma once
// The records the reads of a stored conversation's visible messages answer with: a page before a stored
// position and the window around one message. Fields stand in the order their callers read them.

#include <cstdint>
#include <string>
#include <vector>

#include "core/wire_message.h"

namespace velnor {

/// One reaction shown on a message: its emoji, how many reactors show it, and whether the signed-in user is
/// one of them.
struct ReactionCount {
  std::string emoji;
  std::uint32_t count = 0;
  bool mine = false;
  friend bool operator==(const ReactionCount&, const ReactionCount&) = default;
};

/// What the history says of a visible message beside its record: whether an edit gave it its body, the
/// reactions it shows, in the order each emoji first came, and how many replies to it a reader sees where
/// the history keeps threads (an open channel's fold; 0 in a stored conversation, whose replies quote).
struct MessageMarks {
  bool edited = false;
  std::vector<ReactionCount> reactions;
  std::uint32_t replies = 0;
  friend bool operator==(const MessageMarks&, const MessageMarks&) = default;
};

/// A page of a stored conversation's visible messages, oldest first.
struct VisiblePage {
  std::vector<WireMessage> messages;
  bool has_more = false;               // older visible messages exist
  std::uint64_t oldest_position = 0;   // the stored index of the oldest message given, when has_more
  std::vector<MessageMarks> marks;     // one per message, in the same order
  friend bool operator==(const VisiblePage&, const VisiblePage&) = default;
};

/// The visible messages around one, oldest first, the message itself among them, with their marks, so that
/// a reader can show them as a page and read on from there.
struct VisibleWindow {
  std::vector<WireMessage> messages;
  bool has_more_before = false;
  bool has_more_after = false;
  std::uint64_t oldest_position = 0;  // the stored index of the oldest message given, when has_more_before
  std::vector<MessageMarks> marks;     // one per message, in the same order
  friend bool operator==(const VisibleWindow&, const VisibleWindow&) = default;
};

}  // namespace velnor
