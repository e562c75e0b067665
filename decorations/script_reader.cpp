#include "decorations/script_reader.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "decorations/decoration_json.h"
#include "json/reader.h"

namespace velnor {
namespace {

using json::Error;
using json::Reader;
using json::Type;

/// Propagates the error of a Result-returning reader call.
#define TRY_READ(expr)                                          \
  do {                                                          \
    if (auto try_read_result = (expr); !try_read_result)        \
      return unexpected(std::move(try_read_result).error());    \
  } while (0)

Result<Type, Error> peek_record(Reader& r, const char* what) {
  auto t = r.peek();
  if (!t) return t;
  if (*t != Type::Object && *t != Type::Array)
    return unexpected(r.error_here(std::string("invalid type: expected ") + what + " as an object or array"));
  return t;
}

Error duplicate(Reader& r, std::string_view key) { return r.error_here("duplicate field `" + std::string(key) + "`"); }

/// Steps through the elements of an array; `read_one(index)` reads the element at position `index`.
template <class F>
Result<std::size_t, Error> for_each_element(Reader& r, F&& read_one) {
  TRY_READ(r.begin_array());
  std::size_t n = 0;
  for (;;) {
    auto more = r.next_element();
    if (!more) return unexpected(std::move(more).error());
    if (!*more) return n;
    TRY_READ(read_one(n));
    ++n;
  }
}

/// Steps through the members of an object; `read_one(key)` reads the value of the member named `key`.
template <class F>
Result<void, Error> for_each_member(Reader& r, F&& read_one) {
  TRY_READ(r.begin_object());
  std::string_view key;
  for (;;) {
    auto more = r.next_member(key);
    if (!more) return unexpected(std::move(more).error());
    if (!*more) return {};
    TRY_READ(read_one(key));
  }
}

Result<std::uint32_t, Error> read_version(Reader& r) {
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Number) return unexpected(r.error_here("invalid type: expected an unsigned 32-bit integer"));
  auto n = r.read_number();
  if (!n) return unexpected(std::move(n).error());
  const auto v = n->to_u64();
  if (!n->is_integer() || !v || *v > std::numeric_limits<std::uint32_t>::max())
    return unexpected(r.error_here("invalid value: expected an unsigned 32-bit integer"));
  return static_cast<std::uint32_t>(*v);
}

Result<void, Error> read_optional_text(Reader& r, std::optional<std::string>& out) {
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t == Type::Null) return r.read_null();
  if (*t != Type::String) return unexpected(r.error_here("invalid type: expected a string or null"));
  auto s = r.read_string();
  if (!s) return unexpected(std::move(s).error());
  out = std::string(*s);
  return {};
}

Result<void, Error> read_optional_flag(Reader& r, std::optional<bool>& out) {
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t == Type::Null) return r.read_null();
  if (*t != Type::Bool) return unexpected(r.error_here("invalid type: expected a boolean or null"));
  auto b = r.read_bool();
  if (!b) return unexpected(std::move(b).error());
  out = *b;
  return {};
}

/// The fields of `When` in their declared order, which is also the order of the array form.
constexpr std::size_t kWhenFields = 7;
constexpr std::string_view kWhenKeys[kWhenFields] = {"contains",  "prefix",         "word",    "sender_is",
                                                     "is_action", "has_attachment", "is_reply"};

Result<void, Error> read_when_field(Reader& r, When& w, std::size_t index) {
  switch (index) {
    case 0: return read_optional_text(r, w.contains);
    case 1: return read_optional_text(r, w.prefix);
    case 2: return read_optional_text(r, w.word);
    case 3: return read_optional_text(r, w.sender_is);
    case 4: return read_optional_flag(r, w.is_action);
    case 5: return read_optional_flag(r, w.has_attachment);
    default: return read_optional_flag(r, w.is_reply);
  }
}

Result<When, Error> read_when(Reader& r) {
  auto t = peek_record(r, "a condition");
  if (!t) return unexpected(std::move(t).error());
  When w;
  if (*t == Type::Array) {
    auto n = for_each_element(r, [&](std::size_t i) -> Result<void, Error> {
      if (i >= kWhenFields) return unexpected(r.error_here("invalid length, expected at most 7 elements"));
      return read_when_field(r, w, i);
    });
    if (!n) return unexpected(std::move(n).error());
    return w;
  }
  bool seen[kWhenFields] = {};
  TRY_READ(for_each_member(r, [&](std::string_view key) -> Result<void, Error> {
    for (std::size_t i = 0; i < kWhenFields; ++i) {
      if (key != kWhenKeys[i]) continue;
      // A repeated key fails even when its first value was null.
      if (seen[i]) return unexpected(duplicate(r, key));
      seen[i] = true;
      return read_when_field(r, w, i);
    }
    return unexpected(r.error_here("unknown field"));
  }));
  return w;
}

Result<std::vector<Decoration>, Error> read_apply(Reader& r) {
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Array) return unexpected(r.error_here("invalid type: expected a list of decorations"));
  std::vector<Decoration> apply;
  auto n = for_each_element(r, [&](std::size_t) -> Result<void, Error> {
    auto d = read_decoration(r);
    if (!d) return unexpected(std::move(d).error());
    apply.push_back(std::move(*d));
    return {};
  });
  if (!n) return unexpected(std::move(n).error());
  return apply;
}

Result<Rule, Error> read_rule(Reader& r) {
  auto t = peek_record(r, "a rule");
  if (!t) return unexpected(std::move(t).error());
  Rule rule;
  bool seen_when = false;
  bool seen_apply = false;
  const auto read_when_into = [&]() -> Result<void, Error> {
    auto w = read_when(r);
    if (!w) return unexpected(std::move(w).error());
    rule.when = std::move(*w);
    seen_when = true;
    return {};
  };
  const auto read_apply_into = [&]() -> Result<void, Error> {
    auto a = read_apply(r);
    if (!a) return unexpected(std::move(a).error());
    rule.apply = std::move(*a);
    seen_apply = true;
    return {};
  };
  if (*t == Type::Array) {
    auto n = for_each_element(r, [&](std::size_t i) -> Result<void, Error> {
      if (i == 0) return read_when_into();
      if (i == 1) return read_apply_into();
      return unexpected(r.error_here("invalid length, expected struct Rule with 2 elements"));
    });
    if (!n) return unexpected(std::move(n).error());
    if (*n != 2) return unexpected(r.error_here("invalid length, expected struct Rule with 2 elements"));
    return rule;
  }
  TRY_READ(for_each_member(r, [&](std::string_view key) -> Result<void, Error> {
    if (key == "when") {
      if (seen_when) return unexpected(duplicate(r, key));
      return read_when_into();
    }
    if (key == "apply") {
      if (seen_apply) return unexpected(duplicate(r, key));
      return read_apply_into();
    }
    return unexpected(r.error_here("unknown field"));
  }));
  if (!seen_apply) return unexpected(r.error_here("missing field `apply`"));
  return rule;
}

Result<std::vector<Rule>, Error> read_rules(Reader& r) {
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Array) return unexpected(r.error_here("invalid type: expected a list of rules"));
  std::vector<Rule> rules;
  auto n = for_each_element(r, [&](std::size_t) -> Result<void, Error> {
    auto rule = read_rule(r);
    if (!rule) return unexpected(std::move(rule).error());
    rules.push_back(std::move(*rule));
    return {};
  });
  if (!n) return unexpected(std::move(n).error());
  return rules;
}

Result<Script, Error> read_script(Reader& r) {
  auto t = peek_record(r, "a script");
  if (!t) return unexpected(std::move(t).error());
  Script script;
  bool seen_version = false;
  bool seen_rules = false;
  const auto read_version_into = [&]() -> Result<void, Error> {
    auto v = read_version(r);
    if (!v) return unexpected(std::move(v).error());
    script.version = *v;
    seen_version = true;
    return {};
  };
  const auto read_rules_into = [&]() -> Result<void, Error> {
    auto rules = read_rules(r);
    if (!rules) return unexpected(std::move(rules).error());
    script.rules = std::move(*rules);
    seen_rules = true;
    return {};
  };
  if (*t == Type::Array) {
    auto n = for_each_element(r, [&](std::size_t i) -> Result<void, Error> {
      if (i == 0) return read_version_into();
      if (i == 1) return read_rules_into();
      return unexpected(r.error_here("invalid length, expected struct Script with 2 elements"));
    });
    if (!n) return unexpected(std::move(n).error());
    if (*n != 2) return unexpected(r.error_here("invalid length, expected struct Script with 2 elements"));
    return script;
  }
  TRY_READ(for_each_member(r, [&](std::string_view key) -> Result<void, Error> {
    if (key == "version") {
      if (seen_version) return unexpected(duplicate(r, key));
      return read_version_into();
    }
    if (key == "rules") {
      if (seen_rules) return unexpected(duplicate(r, key));
      return read_rules_into();
    }
    return unexpected(r.error_here("unknown field"));
  }));
  if (!seen_version) return unexpected(r.error_here("missing field `version`"));
  if (!seen_rules) return unexpected(r.error_here("missing field `rules`"));
  return script;
}

#undef TRY_READ

}  // namespace

Result<Script, Error> parse_decoration_script(std::string_view text) {
  Reader r(text, json::kRecordMaxDepth);
  auto script = read_script(r);
  if (!script) return script;
  if (auto done = r.finish(); !done) return unexpected(std::move(done).error());
  return script;
}

}  // namespace velnor
