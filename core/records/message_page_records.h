#pragma once
// The records the reads of a stored conversation's visible messages answer with: a page before a stored
// position and the window around one message. Fields stand in the order their callers read them.

#include <cstdint>
#include <vector>

#include "core/wire_message.h"

namespace velnor {

/// A page of a stored conversation's visible messages, oldest first.
struct VisiblePage {
  std::vector<WireMessage> messages;
  bool has_more = false;               // older visible messages exist
  std::uint64_t oldest_position = 0;   // the stored index of the oldest message given, when has_more
  friend bool operator==(const VisiblePage&, const VisiblePage&) = default;
};

/// The visible messages around one, oldest first, the message itself among them.
struct VisibleWindow {
  std::vector<WireMessage> messages;
  bool has_more_before = false;
  bool has_more_after = false;
  friend bool operator==(const VisibleWindow&, const VisibleWindow&) = default;
};

}  // namespace velnor
