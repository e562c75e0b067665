#pragma once
// The choice of the decorations a message of an open channel shows, from the sender's explicit
// decorations, the channel's validated script and the kinds the channel has enabled. Every function here
// is a pure function of its arguments.

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decorations/decoration.h"
#include "decorations/script.h"

namespace velnor {

/// A message holds at most this many decorations.
inline constexpr std::size_t kMaxDecorationsPerMessage = 8;

/// The decoration kinds a channel has enabled, given as texts compared byte for byte with the kind names.
/// A text that names no kind enables nothing. No kind enabled means decorations are off for the channel.
class EnabledKinds {
 public:
  EnabledKinds() = default;
  explicit EnabledKinds(std::span<const std::string> names) {
    for (const auto& n : names) add(n);
  }
  EnabledKinds(std::initializer_list<std::string_view> names) {
    for (auto n : names) add(n);
  }

  void add(std::string_view name) noexcept {
    if (const auto k = decoration_kind_from_name(name)) kinds_.set(static_cast<std::size_t>(*k));
  }
  bool contains(DecorationKind k) const noexcept { return kinds_.test(static_cast<std::size_t>(k)); }
  bool none() const noexcept { return kinds_.none(); }

 private:
  std::bitset<kDecorationKindCount> kinds_;
};

/// What a rule may test of a message.
struct MessageFacts {
  std::string_view text;    // the message body
  std::string_view sender;  // the sender's user id
  bool is_action = false;
  bool has_attachment = false;
  bool is_reply = false;
};

/// The explicit decorations of a message, read leniently: `text` must be one JSON array (else nothing is
/// taken); elements that do not read as a decoration or fail validation are skipped; reading stops after
/// kMaxDecorationsPerMessage decorations.
std::vector<Decoration> read_explicit_decorations(std::string_view text);

/// Appends `d` to `list` unless the list already holds kMaxDecorationsPerMessage decorations, `d`'s kind is
/// not enabled, or the list holds a decoration equal to `d`; otherwise `d` is discarded.
void add_decoration(std::vector<Decoration>& list, const EnabledKinds& enabled, Decoration d);

/// True when every condition given in `when` holds for the message. Texts are compared after full Unicode
/// lower-casing (`contains`, `prefix`, `word`); `sender_is` folds ASCII letters only.
bool when_matches(const MessageFacts& facts, const When& when);

/// Copies of the `apply` lists of every rule whose condition matches, in rule order, then `apply` order.
std::vector<Decoration> matching_rule_decorations(std::span<const Rule> rules, const MessageFacts& facts);

/// The JSON text of the decorations `facts`' message shows, or nullopt when there are none. `explicit_json`
/// is the sender's decorations text (read leniently: unreadable text or elements are skipped); `script` is
/// the channel's script as accepted by validate_decoration_script, or null. Explicit decorations come first,
/// then those of matching rules; kinds not enabled, duplicates and candidates past the cap are dropped.
std::optional<std::string> decorate_message(std::optional<std::string_view> explicit_json, const Script* script,
                                            const EnabledKinds& enabled, const MessageFacts& facts);

/// The decorations to send with a new message: the first kMaxDecorationsPerMessage valid decorations of
/// `explicit_json`, less those whose kind is not enabled, equal ones kept; nullopt when none is left.
std::optional<std::string> parse_message_decorations(std::string_view explicit_json, const EnabledKinds& enabled);

}  // namespace velnor
