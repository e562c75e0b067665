#pragma once
// The records of a channel's decoration script: an ordered list of rules, each a condition on a message
// (`When`) and the decorations to add when it holds. Scripts are only ever read from their JSON text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decorations/decoration.h"

namespace velnor {

/// A rule's condition. Every field is optional; an absent field is not tested, so a `When` with nothing
/// given matches every message. Texts are kept exactly as read; an empty text is a given value.
struct When {
  std::optional<std::string> contains;
  std::optional<std::string> prefix;
  std::optional<std::string> word;
  std::optional<std::string> sender_is;
  std::optional<bool> is_action;
  std::optional<bool> has_attachment;
  std::optional<bool> is_reply;

  bool operator==(const When&) const = default;
};

struct Rule {
  When when;
  std::vector<Decoration> apply;

  bool operator==(const Rule&) const = default;
};

struct Script {
  std::uint32_t version = 0;
  std::vector<Rule> rules;

  bool operator==(const Script&) const = default;
};

}  // namespace velnor
