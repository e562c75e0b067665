#pragma once
// Pieces shared by the readers and writers of the content records, on top of the JSON module's record
// tables: tag fields of tagged records, fields of a base class, attachment values kept in their written
// order, and the redaction of value descriptions from error texts.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "json/record.h"

namespace velnor::content_json {

/// A string usable as a template argument.
template <std::size_t N>
struct Tag {
  char chars[N]{};
  constexpr Tag(const char (&s)[N]) { std::copy_n(s, N, chars); }
  constexpr std::string_view view() const { return std::string_view(chars, N - 1); }
};

/// The tag member of a tagged record (key `key`, written with the value `Name` before every other field).
/// Readers check the tag before they pick the variant's table, so reading it here only steps over it; as a
/// table field it still takes its place in the positional form and counts as a duplicate when repeated.
template <Tag Name, class C>
constexpr json::Field<C> tag_field(std::string_view key) {
  return json::Field<C>{key, false, +[](json::Reader& s, C&) { return s.skip_value(); },
                        +[](json::ValueReader& s, C&) { return s.skip_value(); },
                        +[](json::Writer& w, const C&) { w.string(Name.view()); }};
}

/// A field of record C held by one of C's base classes (`json::field` wants members of C itself).
template <auto M, class C>
constexpr json::Field<C> base_field(std::string_view key, bool is_required = false) {
  return json::Field<C>{key, is_required, +[](json::Reader& s, C& c) { return json::decode(s, c.*M); },
                        +[](json::ValueReader& s, C& c) { return json::decode(s, c.*M); },
                        +[](json::Writer& w, const C& c) { json::encode(w, c.*M); }};
}

/// Puts the members of every object in `v` in ascending byte order of their keys, a repeated key keeping
/// its last value: the form in which attachment values are kept and written.
void sort_objects(json::Value& v);

/// A required free-value field kept with sort_objects applied, so that it equals itself written and read.
template <auto M, class C>
constexpr json::Field<C> sorted_value_field(std::string_view key) {
  return json::Field<C>{key, true,
                        +[](json::Reader& s, C& c) {
                          auto r = json::decode(s, c.*M);
                          if (r) sort_objects(c.*M);
                          return r;
                        },
                        +[](json::ValueReader& s, C& c) {
                          auto r = json::decode(s, c.*M);
                          if (r) sort_objects(c.*M);
                          return r;
                        },
                        +[](json::Writer& w, const C& c) { w.value(c.*M); }};
}

/// The error with every quoted part of the input taken out: "invalid type: string \"..\", expected u8"
/// becomes "invalid type: string, expected u8", and "unknown variant `x`, expected .." becomes
/// "unknown variant, expected ..". Content and key records never show their input in an error text.
json::Error redact(json::Error e);

/// The tag of a tagged record held in `root`: the value of its one member `key` when it is an object (nullptr
/// when that member is missing or repeated), its first element when it is an array (nullptr when empty),
/// nullptr for every other value.
const json::Value* find_tag(const json::Value& root, std::string_view key) noexcept;

/// The index of the string `tag` in `names`, or names.size().
template <std::size_t N>
std::size_t tag_index(const json::Value* tag, const std::string_view (&names)[N]) noexcept {
  if (tag == nullptr || !tag->is_string()) return N;
  return static_cast<std::size_t>(std::find(names, names + N, tag->as_string()) - names);
}

/// Reads `root` as the alternative `index` of the std::variant V (each alternative a json::Record); nullopt
/// when the index names none or the record does not read.
template <class V, std::size_t I = 0>
std::optional<V> read_alternative(std::size_t index, const json::Value& root) {
  if constexpr (I == std::variant_size_v<V>) {
    return std::nullopt;
  } else {
    if (index != I) return read_alternative<V, I + 1>(index, root);
    auto v = json::from_value<std::variant_alternative_t<I, V>>(root);
    if (!v) return std::nullopt;
    return V(std::in_place_index<I>, std::move(*v));
  }
}

/// Reads a tagged event: the text as one value (nesting at most 127 levels, nothing but white space after
/// it), its tag under `tag_key` (see find_tag) among `tags`, listed in the order of V's alternatives, and
/// the alternative the tag names. nullopt for every failure.
template <class V, std::size_t N>
std::optional<V> read_tagged(std::string_view text, std::string_view tag_key, const std::string_view (&tags)[N]) {
  static_assert(N == std::variant_size_v<V>);
  auto root = json::parse(text, {json::kRecordMaxDepth, json::ObjectMode::Document});
  if (!root) return std::nullopt;
  return read_alternative<V>(tag_index(find_tag(*root, tag_key), tags), *root);
}

// ---- the steps that poll, note and artifact events share -------------------------------------------
// Ev holds `kind`, a std::variant of json::Records whose first field is the tag "t"; Err has the values
// Malformed and TooLarge.

/// Compact JSON of the event's variant, "t" first.
template <class Ev>
std::string write_event(const Ev& ev) {
  return std::visit([](const auto& v) { return json::to_text(v); }, ev.kind);
}

/// TooLarge beyond `max_bytes` without reading, Malformed for whatever does not read as one event with a
/// tag among `tags`, then the event's own checks.
template <class Ev, class Err, std::size_t N>
Result<Ev, Err> parse_event(std::string_view text, std::size_t max_bytes, const std::string_view (&tags)[N],
                            Result<void, Err> (*validate)(const Ev&)) {
  if (text.size() > max_bytes) return unexpected(Err::TooLarge);
  auto kind = read_tagged<decltype(Ev::kind)>(text, "t", tags);
  if (!kind) return unexpected(Err::Malformed);
  Ev ev{std::move(*kind)};
  if (auto ok = validate(ev); !ok) return unexpected(ok.error());
  return ev;
}

/// The text the sending path transmits: the event's checks, then its written text, refused as TooLarge
/// when receivers, who read at most `max_bytes`, would refuse it.
template <class Ev, class Err>
Result<std::string, Err> sendable_text(const Ev& ev, std::size_t max_bytes,
                                       Result<void, Err> (*validate)(const Ev&)) {
  if (auto ok = validate(ev); !ok) return unexpected(ok.error());
  std::string text = write_event(ev);
  if (text.size() > max_bytes) return unexpected(Err::TooLarge);
  return text;
}

}  // namespace velnor::content_json
