/*
 * Turns the text of a decoration script into a Script in one forward walk over a JSON reader.
 * Control runs from parse_decoration_script through read_script and read_rule down to read_when
 * and read_decoration, while read_record and read_list supply the shared walk over records and
 * arrays. Field tables give each field an index, and a callback per record maps that index to a
 * member. The steps share one Reader, so each must consume exactly the value it stands on. The
 * first error ends the parse and the partly filled Script is dropped. The version number, rule
 * count and text lengths are not limited here.
 */
#include "decorations/script_reader.h"

#include <array>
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
#define TRY_READ(expr)                                       \
  do {                                                       \
    if (auto try_read_result = (expr); !try_read_result)     \
      return unexpected(std::move(try_read_result).error()); \
  } while (0)

struct FieldKey {
  std::string_view key;
  bool required = false;
};

/// Reads one record given as an object (keys exact, in any order; an unknown or repeated key fails, also
/// after null; a missing required field fails) or as an array of its fields in declared order (as many
/// elements as reach the last required field, at most one per field). `read_field(i)` reads the value of
/// field i, with the reader standing on it.
template <std::size_t N, class ReadField>
Result<void, Error> read_record(Reader& r, const char* what, const std::array<FieldKey, N>& fields,
                                ReadField&& read_field) {
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t == Type::Array) {
    // Array elements cannot be skipped, so the last required field sets the minimum: a rule needs
    // 2 elements because `apply` is second, while a condition needs 0, and `[]` reads as a
    // condition that tests nothing.
    std::size_t min_elements = 0;
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required) min_elements = i + 1;
    }
    TRY_READ(r.begin_array());
    for (std::size_t n = 0;; ++n) {
      auto more = r.next_element();
      if (!more) return unexpected(std::move(more).error());
      if (!*more) {
        if (n < min_elements) return unexpected(r.error_here(std::string("invalid length, too few fields of ") + what));
        return {};
      }
      // Tested before the callback runs, so `n` stays a valid field index; an eighth element of a
      // condition fails here even when it is null.
      if (n >= N) return unexpected(r.error_here(std::string("invalid length, too many fields of ") + what));
      TRY_READ(read_field(n));
    }
  }
  if (*t != Type::Object) return unexpected(r.error_here(std::string("invalid type: expected ") + what));
  std::array<bool, N> seen{};
  TRY_READ(r.begin_object());
  std::string_view key;
  for (;;) {
    auto more = r.next_member(key);
    if (!more) return unexpected(std::move(more).error());
    if (!*more) break;
    std::size_t i = 0;
    while (i < N && fields[i].key != key) ++i;
    if (i == N) return unexpected(r.error_here(std::string("unknown field of ") + what));
    if (seen[i]) return unexpected(r.error_here("duplicate field `" + std::string(fields[i].key) + "`"));
    // Set by the key's presence, not by its value: `{"word":null,"word":"x"}` fails at the second
    // `word` although the first left the field empty.
    seen[i] = true;
    TRY_READ(read_field(i));
  }
  // Runs after the last member because keys come in any order. The first gap in declared order is
  // reported, so `{}` read as a script names `version`.
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].required && !seen[i])
      return unexpected(r.error_here("missing field `" + std::string(fields[i].key) + "`"));
  }
  return {};
}

/// Reads an array, handing each element to `read_element` with the reader standing on it.
template <class F>
Result<void, Error> read_list(Reader& r, const char* what, F&& read_element) {
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Array) return unexpected(r.error_here(std::string("invalid type: expected a list of ") + what));
  TRY_READ(r.begin_array());
  for (;;) {
    auto more = r.next_element();
    if (!more) return unexpected(std::move(more).error());
    if (!*more) return {};
    TRY_READ(read_element());
  }
}

Result<void, Error> read_u32(Reader& r, std::uint32_t& out) {
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Number) return unexpected(r.error_here("invalid type: expected an unsigned 32-bit integer"));
  auto n = r.read_number();
  if (!n) return unexpected(std::move(n).error());
  const auto v = n->to_u64();
  // An empty `v` is caught before it is dereferenced, and the range test must precede the cast,
  // which would turn 4294967296 into 0.
  if (!n->is_integer() || !v || *v > std::numeric_limits<std::uint32_t>::max())
    return unexpected(r.error_here("invalid value: expected an unsigned 32-bit integer"));
  out = static_cast<std::uint32_t>(*v);
  return {};
}

// Null leaves `out` untouched, which means absent here because a When starts with empty optionals;
// `""` becomes a given, empty text instead.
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

// Positions matter twice: they are the element order of the array form and the case numbers in
// read_when, so this table and that switch must change together.
constexpr std::array<FieldKey, 7> kWhenFields = {{{"contains"},
                                                  {"prefix"},
                                                  {"word"},
                                                  {"sender_is"},
                                                  {"is_action"},
                                                  {"has_attachment"},
                                                  {"is_reply"}}};
// An object may leave out `when`, which gives a condition that matches every message. Null is not
// accepted for it, since read_record takes only an array or an object.
constexpr std::array<FieldKey, 2> kRuleFields = {{{"when", false}, {"apply", true}}};
constexpr std::array<FieldKey, 2> kScriptFields = {{{"version", true}, {"rules", true}}};

Result<void, Error> read_when(Reader& r, When& w) {
  return read_record(r, "a condition", kWhenFields, [&](std::size_t i) -> Result<void, Error> {
    switch (i) {
      case 0: return read_optional_text(r, w.contains);
      case 1: return read_optional_text(r, w.prefix);
      case 2: return read_optional_text(r, w.word);
      case 3: return read_optional_text(r, w.sender_is);
      case 4: return read_optional_flag(r, w.is_action);
      case 5: return read_optional_flag(r, w.has_attachment);
      default: return read_optional_flag(r, w.is_reply);
    }
  });
}

Result<void, Error> read_rule(Reader& r, Rule& rule) {
  return read_record(r, "a rule", kRuleFields, [&](std::size_t i) -> Result<void, Error> {
    if (i == 0) return read_when(r, rule.when);
    // Every element of apply must read; one that does not fails the whole text.
    return read_list(r, "decorations", [&]() -> Result<void, Error> {
      auto d = read_decoration(r);
      if (!d) return unexpected(std::move(d).error());
      rule.apply.push_back(std::move(*d));
      return {};
    });
  });
}

Result<void, Error> read_script(Reader& r, Script& script) {
  return read_record(r, "a script", kScriptFields, [&](std::size_t i) -> Result<void, Error> {
    if (i == 0) return read_u32(r, script.version);
    return read_list(r, "rules", [&]() -> Result<void, Error> {
      // The rule is filled in place; the reference from back() stays valid because nothing else is
      // added to `rules` until read_rule returns.
      script.rules.emplace_back();
      return read_rule(r, script.rules.back());
    });
  });
}

#undef TRY_READ

}  // namespace

Result<Script, Error> parse_decoration_script(std::string_view text) {
  Reader r(text, json::kRecordMaxDepth);
  Script script;
  if (auto read = read_script(r, script); !read) return unexpected(std::move(read).error());
  // A complete script followed by another value reads without error up to this point; finish() is
  // what refuses the rest.
  if (auto done = r.finish(); !done) return unexpected(std::move(done).error());
  return script;
}

}  // namespace velnor
