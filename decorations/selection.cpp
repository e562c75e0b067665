#include "decorations/selection.h"

#include <algorithm>
#include <utility>

#include "decorations/decoration_json.h"
#include "decorations/decoration_validation.h"
#include "decorations/text_match.h"
#include "json/value.h"

namespace velnor {
namespace {

/// The message text lower-cased on first need, so that one message tested against many rules is mapped
/// once. Lives for one call only.
class LoweredText {
 public:
  explicit LoweredText(std::string_view text) : text_(text) {}

  /// nullopt when the text cannot be mapped, in which case no text condition holds.
  const std::optional<std::string>& get() {
    if (!done_) {
      lowered_ = unicode_lower(text_);
      done_ = true;
    }
    return lowered_;
  }

 private:
  std::string_view text_;
  std::optional<std::string> lowered_;
  bool done_ = false;
};

enum class TextTest { Contains, Prefix, Word };

bool text_condition_holds(LoweredText& text, const std::string& condition, TextTest test) {
  const auto& lowered = text.get();
  const auto cond = unicode_lower(condition);
  if (!lowered || !cond) return false;
  const std::string_view t = *lowered;
  switch (test) {
    case TextTest::Contains:
      return find_text(t, *cond) != std::string_view::npos;
    case TextTest::Prefix:
      return t.starts_with(*cond);
    case TextTest::Word:
      return contains_word(t, *cond);
  }
  return false;
}

bool flag_holds(const std::optional<bool>& wanted, bool actual) noexcept { return !wanted || *wanted == actual; }

bool when_matches_with(const MessageFacts& facts, LoweredText& text, const When& w) {
  if (w.contains && !text_condition_holds(text, *w.contains, TextTest::Contains)) return false;
  if (w.prefix && !text_condition_holds(text, *w.prefix, TextTest::Prefix)) return false;
  if (w.word && !text_condition_holds(text, *w.word, TextTest::Word)) return false;
  if (w.sender_is && !ascii_case_equal(facts.sender, *w.sender_is)) return false;
  return flag_holds(w.is_action, facts.is_action) && flag_holds(w.has_attachment, facts.has_attachment) &&
         flag_holds(w.is_reply, facts.is_reply);
}

/// Offers the decorations of every matching rule, in order, to `sink` while it answers true.
template <class Sink>
void for_each_matching_decoration(std::span<const Rule> rules, const MessageFacts& facts, Sink&& sink) {
  LoweredText text(facts.text);
  for (const Rule& rule : rules) {
    if (!when_matches_with(facts, text, rule.when)) continue;
    for (const Decoration& d : rule.apply) {
      if (!sink(d)) return;
    }
  }
}

bool admits(const std::vector<Decoration>& list, const EnabledKinds& enabled, const Decoration& d) {
  return list.size() < kMaxDecorationsPerMessage && enabled.contains(d.kind()) &&
         std::find(list.begin(), list.end(), d) == list.end();
}

/// Nesting limit of a message's explicit decorations text, the same as for scripts and other records.
constexpr std::size_t kExplicitMaxDepth = json::kRecordMaxDepth;

}  // namespace

std::vector<Decoration> read_explicit_decorations(std::string_view text) {
  std::vector<Decoration> out;
  auto list = json::parse(text, {kExplicitMaxDepth, json::ObjectMode::Document});
  if (!list || !list->is_array()) return out;
  for (const json::Value& element : list->as_array()) {
    if (out.size() == kMaxDecorationsPerMessage) break;
    auto d = decoration_from_value(element);
    if (d && validate_decoration(*d)) out.push_back(std::move(*d));
  }
  return out;
}

void add_decoration(std::vector<Decoration>& list, const EnabledKinds& enabled, Decoration d) {
  if (admits(list, enabled, d)) list.push_back(std::move(d));
}

bool when_matches(const MessageFacts& facts, const When& when) {
  LoweredText text(facts.text);
  return when_matches_with(facts, text, when);
}

std::vector<Decoration> matching_rule_decorations(std::span<const Rule> rules, const MessageFacts& facts) {
  std::vector<Decoration> out;
  for_each_matching_decoration(rules, facts, [&](const Decoration& d) {
    out.push_back(d);
    return true;
  });
  return out;
}

std::optional<std::string> decorate_message(std::optional<std::string_view> explicit_json, const Script* script,
                                            const EnabledKinds& enabled, const MessageFacts& facts) {
  if (enabled.none()) return std::nullopt;
  std::vector<Decoration> selected;
  if (explicit_json) {
    for (Decoration& d : read_explicit_decorations(*explicit_json)) add_decoration(selected, enabled, std::move(d));
  }
  // The rules' decorations passed validation with their script. Candidates are tested before they are
  // copied, and once the list is full no later one can enter, so the remaining rules are not tested.
  if (script && selected.size() < kMaxDecorationsPerMessage) {
    for_each_matching_decoration(script->rules, facts, [&](const Decoration& d) {
      if (admits(selected, enabled, d)) selected.push_back(d);
      return selected.size() < kMaxDecorationsPerMessage;
    });
  }
  return decorations_to_json(selected);
}

std::optional<std::string> parse_message_decorations(std::string_view explicit_json, const EnabledKinds& enabled) {
  std::vector<Decoration> kept = read_explicit_decorations(explicit_json);
  std::erase_if(kept, [&](const Decoration& d) { return !enabled.contains(d.kind()); });
  return decorations_to_json(kept);
}

}  // namespace velnor
