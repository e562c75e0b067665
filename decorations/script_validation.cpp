/*
 * Accepts or refuses a script text as a whole, testing size, JSON form, version, rule count and
 * then each rule's decorations and condition texts. The size test comes first so that the reader,
 * which sets no size limit, gets at most kMaxScriptBytes bytes; the later tests need the parsed
 * Script.
 */
#include "decorations/script_validation.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/text.h"
#include "decorations/decoration_validation.h"
#include "decorations/script_reader.h"

namespace velnor {
namespace {

// An absent text passes but a given empty one does not: `{"prefix":""}` ends in BadRule. Counting
// scalars lets 64 two-byte characters pass although they take 128 bytes.
bool condition_ok(const std::optional<std::string>& text) noexcept {
  if (!text) return true;
  const std::size_t n = count_scalars(*text);
  return n >= 1 && n <= kMaxConditionChars;
}

bool rule_ok(const Rule& rule) noexcept {
  if (rule.apply.empty() || rule.apply.size() > kMaxRuleDecorations) return false;
  if (!std::all_of(rule.apply.begin(), rule.apply.end(), [](const Decoration& d) { return validate_decoration(d); }))
    return false;
  const When& w = rule.when;
  return condition_ok(w.contains) && condition_ok(w.prefix) && condition_ok(w.word) && condition_ok(w.sender_is);
}

}  // namespace

std::string_view script_error_code(ScriptError e) noexcept {
  switch (e) {
    case ScriptError::TooLarge:
      return "too_large";
    case ScriptError::BadJson:
      return "bad_json";
    case ScriptError::BadVersion:
      return "bad_version";
    case ScriptError::TooManyRules:
      return "too_many_rules";
    case ScriptError::BadRule:
      return "bad_rule";
  }
  // Reached only when `e` holds a value that names no enumerator.
  return "bad_json";
}

Result<Script, ScriptError> validate_decoration_script(std::string_view text) {
  if (text.size() > kMaxScriptBytes) return unexpected(ScriptError::TooLarge);
  auto script = parse_decoration_script(text);
  if (!script) return unexpected(ScriptError::BadJson);
  if (script->version != kScriptVersion) return unexpected(ScriptError::BadVersion);
  if (script->rules.size() > kMaxScriptRules) return unexpected(ScriptError::TooManyRules);
  if (!std::all_of(script->rules.begin(), script->rules.end(), rule_ok)) return unexpected(ScriptError::BadRule);
  return std::move(*script);
}

}  // namespace velnor
