#pragma once
// What the server streamed to one guest of the channel, seen just before each frame is encoded: the epoch
// of each application message of the channel (read from its MLS framing), and whether the guest's Welcome
// to the channel had been streamed to it before. A guest cannot read a message of an epoch before the one
// it joins at, nor one that reached it before its Welcome (it holds no group yet); any other message it
// shows as undecryptable is a fault.
//
// Threading: see() runs on the router's thread, under its lock; the other calls on the harness's thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "proto/stream_frame.h"

namespace velnor::crash {

class GuestFrames {
 public:
  explicit GuestFrames(std::string group) : group_(std::move(group)) {}

  /// Notes one frame streamed to the guest; changes nothing.
  void see(const proto::StreamFrame& frame);

  /// Whether the message of `sender` stamped `sent_at` by the server, which the guest showed as
  /// undecryptable, is one it could not read: of an epoch before `joined` (the epoch the commit that
  /// added it began), or streamed before its Welcome. A message the guest was never streamed is not.
  bool expected_unreadable(const std::string& sender, std::int64_t sent_at, std::optional<std::uint64_t> joined) const;

  /// The epochs of that message as streamed, for a failed check: "epoch 4", "epoch 4 before the Welcome".
  std::string describe(const std::string& sender, std::int64_t sent_at) const;

 private:
  struct Seen {
    std::optional<std::uint64_t> epoch;  // none: its framing did not read
    bool before_welcome = false;
  };
  std::string group_;
  mutable std::mutex mutex_;
  bool welcomed_ = false;
  std::multimap<std::pair<std::string, std::int64_t>, Seen> seen_;  // by sender device and server stamp
};

}  // namespace velnor::crash
