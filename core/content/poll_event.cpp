/*
 * Turns poll events into JSON text and back and refuses those that break the limits below. The
 * Record tables give each variant its keys, and the content_json helpers read and write with them.
 * Both parse_poll_event and write_sendable_poll_event pass on the same size limit and the same
 * validate_poll_event, so sender and receiver apply one set of rules; write_poll_event skips them.
 */
#include "core/content/poll_event.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "core/content/content_json.h"

namespace velnor::json {

// The order of the entries matters: it sets the order of the written keys and the positions in the
// array form.
template <>
struct Record<PollEvent::Create> {
  static constexpr std::string_view expecting = "struct Create";
  static constexpr Field<PollEvent::Create> fields[] = {
      content_json::tag_field<"create", PollEvent::Create>("t"),
      required<&PollEvent::Create::question>("question"),
      required<&PollEvent::Create::options>("options"),
      field<&PollEvent::Create::multi>("multi"),
      field<&PollEvent::Create::closes_at>("closes_at"),
  };
};

template <>
struct Record<PollEvent::Vote> {
  static constexpr std::string_view expecting = "struct Vote";
  static constexpr Field<PollEvent::Vote> fields[] = {
      content_json::tag_field<"vote", PollEvent::Vote>("t"),
      required<&PollEvent::Vote::poll>("poll"),
      field<&PollEvent::Vote::choice>("choice"),
  };
};

template <>
struct Record<PollEvent::Close> {
  static constexpr std::string_view expecting = "struct Close";
  static constexpr Field<PollEvent::Close> fields[] = {
      content_json::tag_field<"close", PollEvent::Close>("t"),
      required<&PollEvent::Close::poll>("poll"),
  };
};

}  // namespace velnor::json

namespace velnor {
namespace {

// Tag values in the order of the variants of PollEvent::kind.
constexpr std::string_view kPollTags[] = {"create", "vote", "close"};

constexpr std::size_t kMaxQuestionChars = 300;
constexpr std::size_t kMinOptions = 2;
constexpr std::size_t kMaxOptions = 10;
constexpr std::size_t kMaxOptionChars = 120;
constexpr std::size_t kMaxChoices = 10;
// Has to stay one less than kMaxOptions, and small enough to shift a bit of an unsigned by it in
// the vote check.
constexpr std::uint32_t kMaxChoiceIndex = 9;

Result<void, PollError> validate(const PollEvent::Create& c) {
  // The question is measured without its outer white space, while options are measured as they
  // stand: one of 119 characters plus two trailing spaces counts 121 and is refused.
  const std::size_t q = count_scalars(trim(c.question));
  if (q == 0 || q > kMaxQuestionChars) return unexpected(PollError::BadQuestion);
  if (c.options.size() < kMinOptions || c.options.size() > kMaxOptions) return unexpected(PollError::BadOptions);
  for (const auto& o : c.options) {
    if (is_blank(o) || count_scalars(o) > kMaxOptionChars) return unexpected(PollError::BadOptions);
  }
  return {};
}

Result<void, PollError> validate(const PollEvent::Vote& v) {
  if (is_blank(v.poll)) return unexpected(PollError::BadTarget);
  if (v.choice.size() > kMaxChoices) return unexpected(PollError::BadChoice);
  unsigned seen = 0;  // every value is below ten here: one bit each finds repeats
  for (std::uint32_t c : v.choice) {
    // The range test comes first so that the shift stays small. For the choices 2, 0, 2 the mask
    // goes 0, 4, 5, and the last 2 finds its bit already set. An empty list skips the loop and
    // passes.
    if (c > kMaxChoiceIndex || (seen & (1u << c))) return unexpected(PollError::BadChoice);
    seen |= 1u << c;
  }
  return {};
}

Result<void, PollError> validate(const PollEvent::Close& c) {
  if (is_blank(c.poll)) return unexpected(PollError::BadTarget);
  return {};
}

}  // namespace

std::string_view poll_error_word(PollError e) noexcept {
  static constexpr std::array<std::string_view, 6> kWords = {"malformed",   "too_large",  "bad_question",
                                                             "bad_options", "bad_choice", "bad_target"};
  // The enum value is the index, so a new error needs its word at the same position in the table.
  return kWords[static_cast<std::size_t>(e)];
}

CoreError poll_refusal(PollError e) { return CoreError::other("poll_" + std::string(poll_error_word(e))); }

std::string write_poll_event(const PollEvent& ev) { return content_json::write_event(ev); }

Result<PollEvent, PollError> parse_poll_event(std::string_view text) {
  return content_json::parse_event(text, kMaxPollEventBytes, kPollTags, &validate_poll_event);
}

Result<void, PollError> validate_poll_event(const PollEvent& ev) {
  return std::visit([](const auto& v) { return validate(v); }, ev.kind);
}

Result<std::string, PollError> write_sendable_poll_event(const PollEvent& ev) {
  return content_json::sendable_text(ev, kMaxPollEventBytes, &validate_poll_event);
}

}  // namespace velnor
