#pragma once
// Poll events: one step of a poll's life (create, vote, close) as carried, as JSON text, in the `poll` field
// of a message's content. The core writes, reads and checks events; it keeps no poll state, tallies no votes
// and never compares a vote with the poll's options.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "core/core_error.h"

namespace velnor {

/// Opens a poll (PollEvent::Create).
struct PollCreate {
  std::string question;
  std::vector<std::string> options;
  bool multi = false;                     // carried, never enforced
  std::optional<std::int64_t> closes_at;  // carried unchanged; absent: no closing time
  friend bool operator==(const PollCreate&, const PollCreate&) = default;
};

/// One member's choices (PollEvent::Vote).
struct PollVote {
  std::string poll;
  std::vector<std::uint32_t> choice;  // positions of the chosen options, from 0
  friend bool operator==(const PollVote&, const PollVote&) = default;
};

/// Ends a poll (PollEvent::Close).
struct PollClose {
  std::string poll;
  friend bool operator==(const PollClose&, const PollClose&) = default;
};

struct PollEvent {
  using Create = PollCreate;
  using Vote = PollVote;
  using Close = PollClose;

  std::variant<Create, Vote, Close> kind;

  friend bool operator==(const PollEvent&, const PollEvent&) = default;
};

/// Why a poll event was refused. Order and words are fixed.
enum class PollError : std::uint8_t { Malformed, TooLarge, BadQuestion, BadOptions, BadChoice, BadTarget };

/// "malformed", "too_large", "bad_question", "bad_options", "bad_choice" or "bad_target".
std::string_view poll_error_word(PollError e) noexcept;

/// The refusal a poll operation reports to the interface: CoreError::Other "poll_" + the word.
CoreError poll_refusal(PollError e);

/// Largest event text, in bytes, that a receiver reads.
inline constexpr std::size_t kMaxPollEventBytes = 8192;

/// Compact JSON with every key of the variant, "t" first ({"t":"vote","poll":"p","choice":[]}); an absent
/// `closes_at` is written as null. Does not validate.
std::string write_poll_event(const PollEvent& ev);

/// The checks a sound event passes, first failure wins. Never alters the event.
Result<void, PollError> validate_poll_event(const PollEvent& ev);

/// Reads one event (object or positional-array form) from at most kMaxPollEventBytes bytes and validates it.
Result<PollEvent, PollError> parse_poll_event(std::string_view text);

/// What the sending path transmits: the written text of an event that validates and whose text a receiver
/// will read (TooLarge when it would exceed kMaxPollEventBytes and be refused by every receiver).
Result<std::string, PollError> write_sendable_poll_event(const PollEvent& ev);

}  // namespace velnor
