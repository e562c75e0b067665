#pragma once
// Record reading and writing: a record type declares its fields once, as a table, and gets a reader of
// text, a reader of values and a writer from it.
//
//   struct ServerConfig { std::string server_url, ws_url, kc_url; };
//   template <> struct json::Record<ServerConfig> {
//     static constexpr std::string_view expecting = "struct ServerConfig";
//     static constexpr json::Field<ServerConfig> fields[] = {
//         json::required<&ServerConfig::server_url>("serverUrl"), ...};
//   };
//   auto cfg = json::from_text<ServerConfig>(file_text);   // or json::from_value<ServerConfig>(value)
//
// Rules of every record reader:
//   - An object is read in the object form, an array in the positional form (the fields in table order);
//     any other value fails with "invalid type: <found>, expected <expecting>".
//   - Object form: keys are matched byte for byte after unescaping; a key outside the table is skipped
//     with its value; a table key given twice fails with "duplicate field `k`"; at the end every absent
//     field keeps the value of the default-constructed record, and an absent required field fails with
//     "missing field `k`" (the first in table order). A text reader takes members in document order, a
//     value reader in the value's order (ascending byte order for Sorted values).
//   - Positional form: fewer elements than fields leaves the rest at their defaults, unless one of them
//     is required: "invalid length N, expected <expecting> with M elements". More elements than fields
//     fails: in text as "trailing characters", in a value with "invalid length N, expected fewer elements
//     in array".
//   - Values of the wrong type fail with "invalid type: <found>, expected <type>"; integers out of the
//     range of their type with "invalid value: <found>, expected <type>". <found> is "unit value",
//     "boolean `true`", "integer `7`", "floating point `1.5`", "string \"text\"", "sequence" or "map".
//   - Unit enumerations are read from their name as a string, or from an object with exactly one member
//     named after the variant and holding null (see Enum).
//   - Errors read from text carry the position of the reader (" at line L column C"); errors read from a
//     value have none.
// Record writers write every field in table order (absent optionals as null), compactly or pretty.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <concepts>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/number.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace velnor::json {

// ---- the error vocabulary ---------------------------------------------------------------------------

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
/// "unknown variant `v`, expected `a` or `b`" (one name: "`a`"; three or more: "one of `a`, `b`, `c`").
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected);
/// "integer `7`" or "floating point `1.5`".
std::string describe_number(const Number& n);
/// "string \"text\"", the text escaped as a JSON string so the description stays one line.
std::string describe_string(std::string_view text);

/// Reads the next value and describes it for a type error ("map" and "sequence" are not read).
template <class Src>
Result<std::string, Error> describe_next(Src& s) {
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  switch (*t) {
    case Type::Null: {
      if (auto r = s.read_null(); !r) return unexpected(std::move(r).error());
      return std::string("unit value");
    }
    case Type::Bool: {
      auto b = s.read_bool();
      if (!b) return unexpected(std::move(b).error());
      return std::string(*b ? "boolean `true`" : "boolean `false`");
    }
    case Type::Number: {
      auto n = s.read_number();
      if (!n) return unexpected(std::move(n).error());
      return describe_number(*n);
    }
    case Type::String: {
      auto v = s.read_string();
      if (!v) return unexpected(std::move(v).error());
      return describe_string(*v);
    }
    case Type::Array: return std::string("sequence");
    case Type::Object: return std::string("map");
  }
  return std::string();
}

/// The "invalid type" error for the next value against `expected`.
template <class Src>
Error type_error(Src& s, std::string_view expected) {
  auto d = describe_next(s);
  if (!d) return std::move(d).error();
  return s.error_here(invalid_type(*d, expected));
}

// ---- tables ------------------------------------------------------------------------------------------

/// Specialise with `static constexpr std::string_view expecting` and `static constexpr Field<T> fields[]`.
/// The specialisation must be visible before T is first decoded or encoded anywhere (put it beside T, or
/// in one header that every reader of T includes); record fields must be default-constructible, since a
/// record starts from its default value.
template <class T>
struct Record;

template <class T>
concept IsRecord = requires {
  Record<T>::expecting;
  Record<T>::fields;
};

template <class T>
struct Field {
  std::string_view key;
  bool required;
  Result<void, Error> (*from_text)(Reader&, T&);
  Result<void, Error> (*from_value)(ValueReader&, T&);
  void (*write)(Writer&, const T&);
};

template <class E>
struct Variant {
  std::string_view name;
  E value;
};

/// Specialise with `static constexpr Variant<E> variants[]` for a unit enumeration.
template <class E>
struct Enum;

template <class E>
concept IsEnum = requires { Enum<E>::variants; };

namespace detail {
template <auto M>
struct MemberOf;
template <class C, class V, V C::*M>
struct MemberOf<M> {
  using Class = C;
  using Type = V;
};
}  // namespace detail

template <class Src, class T>
Result<void, Error> decode(Src& s, T& out)
  requires IsRecord<T>;
template <class Src, class E>
Result<void, Error> decode(Src& s, E& out)
  requires IsEnum<E>;
template <class T>
void encode(Writer& w, const T& v)
  requires IsRecord<T>;
template <class E>
void encode(Writer& w, const E& v)
  requires IsEnum<E>;

/// A field read and written with the decode/encode rules of its member's type.
template <auto M>
constexpr Field<typename detail::MemberOf<M>::Class> field(std::string_view key, bool is_required = false) {
  using C = typename detail::MemberOf<M>::Class;
  return Field<C>{key, is_required, +[](Reader& s, C& c) { return decode(s, c.*M); },
                  +[](ValueReader& s, C& c) { return decode(s, c.*M); },
                  +[](Writer& w, const C& c) { encode(w, c.*M); }};
}

/// A field without which the record does not decode.
template <auto M>
constexpr Field<typename detail::MemberOf<M>::Class> required(std::string_view key) {
  return field<M>(key, true);
}

// ---- decoding of the value types ---------------------------------------------------------------------

template <class Src>
Result<void, Error> decode(Src& s, std::string& out) {
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::String) return unexpected(type_error(s, "a string"));
  auto v = s.read_string();
  if (!v) return unexpected(std::move(v).error());
  out.assign(v->data(), v->size());
  return {};
}

template <class Src>
Result<void, Error> decode(Src& s, bool& out) {
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Bool) return unexpected(type_error(s, "a boolean"));
  auto v = s.read_bool();
  if (!v) return unexpected(std::move(v).error());
  out = *v;
  return {};
}

namespace detail {
template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else return "i64";
}
}  // namespace detail

/// Integers: only integer tokens (no fraction, no exponent) within the range of the type.
template <class Src, class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
Result<void, Error> decode(Src& s, I& out) {
  constexpr std::string_view name = detail::integer_name<I>();
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Number) return unexpected(type_error(s, name));
  auto n = s.read_number();
  if (!n) return unexpected(std::move(n).error());
  if (!n->is_integer()) return unexpected(s.error_here(invalid_type(describe_number(*n), name)));
  if constexpr (std::is_unsigned_v<I>) {
    const auto u = n->to_u64();
    if (!u || *u > std::numeric_limits<I>::max())
      return unexpected(s.error_here(invalid_value(describe_number(*n), name)));
    out = static_cast<I>(*u);
  } else {
    const auto i = n->to_i64();
    if (!i || *i < std::numeric_limits<I>::min() || *i > std::numeric_limits<I>::max())
      return unexpected(s.error_here(invalid_value(describe_number(*n), name)));
    out = static_cast<I>(*i);
  }
  return {};
}

/// Any number, integer or not, as a 64-bit float.
template <class Src>
Result<void, Error> decode(Src& s, double& out) {
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Number) return unexpected(type_error(s, "f64"));
  auto n = s.read_number();
  if (!n) return unexpected(std::move(n).error());
  out = n->to_f64();
  return {};
}

/// null is absent; anything else is read as T.
template <class Src, class T>
Result<void, Error> decode(Src& s, std::optional<T>& out) {
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t == Type::Null) {
    out.reset();
    return s.read_null();
  }
  T v{};
  if (auto r = decode(s, v); !r) return r;
  out = std::move(v);
  return {};
}

/// An array whose elements are read as T ("a sequence" when it is no array).
template <class Src, class T>
Result<void, Error> decode(Src& s, std::vector<T>& out) {
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Array) return unexpected(type_error(s, "a sequence"));
  if (auto r = s.begin_array(); !r) return r;
  out.clear();
  for (;;) {
    auto more = s.next_element();
    if (!more) return unexpected(std::move(more).error());
    if (!*more) return {};
    T item{};
    if (auto r = decode(s, item); !r) return r;
    out.push_back(std::move(item));
  }
}

/// A free value, kept as it is read (members of objects in document order for text).
Result<void, Error> decode(Reader& s, Value& out);
Result<void, Error> decode(ValueReader& s, Value& out);

/// How a map reader treats a key given twice.
enum class Duplicates : std::uint8_t { Refuse, LaterWins };

/// An object read as a map from its keys to values of V ("a map" when it is no object). Refused
/// duplicates fail with "duplicate field `k`".
/// Map is any map from std::string (std::map, std::unordered_map).
template <class Src, class Map>
Result<void, Error> read_map(Src& s, Map& out, Duplicates duplicates) {
  using V = typename Map::mapped_type;
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Object) return unexpected(type_error(s, "a map"));
  if (auto r = s.begin_object(); !r) return r;
  out.clear();
  for (;;) {
    std::string_view key;
    auto more = s.next_member(key);
    if (!more) return unexpected(std::move(more).error());
    if (!*more) return {};
    std::string k(key);
    if (duplicates == Duplicates::Refuse && out.count(k) != 0)
      return unexpected(s.error_here(duplicate_field(k)));
    V v{};
    if (auto r = decode(s, v); !r) return r;
    out.insert_or_assign(std::move(k), std::move(v));
  }
}

// ---- records -----------------------------------------------------------------------------------------

namespace detail {
template <class Src, class T>
Result<void, Error> read_field(const Field<T>& f, Src& s, T& out) {
  if constexpr (std::is_same_v<Src, Reader>) return f.from_text(s, out);
  else return f.from_value(s, out);
}

template <class T, std::size_t N>
constexpr std::size_t field_index(const Field<T> (&fields)[N], std::string_view key) noexcept {
  for (std::size_t i = 0; i < N; ++i)
    if (fields[i].key == key) return i;
  return N;
}

std::string with_elements(std::string_view expecting, std::size_t count);
}  // namespace detail

/// The index of `key` in T's table, or the number of fields when the key names none.
template <class T>
  requires IsRecord<T>
constexpr std::size_t field_index(std::string_view key) noexcept {
  return detail::field_index(Record<T>::fields, key);
}

template <class Src, class T>
Result<void, Error> decode(Src& s, T& out)
  requires IsRecord<T>
{
  using R = Record<T>;
  constexpr std::size_t n = std::size(R::fields);
  static_assert(n <= 64, "records hold at most 64 fields");
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t == Type::Object) {
    if (auto r = s.begin_object(); !r) return r;
    std::uint64_t seen = 0;
    for (;;) {
      std::string_view key;
      auto more = s.next_member(key);
      if (!more) return unexpected(std::move(more).error());
      if (!*more) break;
      const std::size_t i = detail::field_index(R::fields, key);
      if (i == n) {
        if (auto r = s.skip_value(); !r) return r;
        continue;
      }
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (seen & bit) return unexpected(s.error_here(duplicate_field(key)));
      seen |= bit;
      if (auto r = detail::read_field(R::fields[i], s, out); !r) return r;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (R::fields[i].required && !(seen & (std::uint64_t{1} << i)))
        return unexpected(s.error_here(missing_field(R::fields[i].key)));
    return {};
  }
  if (*t == Type::Array) {
    if (auto r = s.begin_array(); !r) return r;
    std::size_t given = 0;
    for (;; ++given) {
      auto more = s.next_element();
      if (!more) return unexpected(std::move(more).error());
      if (!*more) break;
      if (given == n) {
        if constexpr (Src::knows_array_length)
          return unexpected(s.error_here(invalid_length(s.array_length(), "fewer elements in array")));
        else
          return unexpected(s.error_here("trailing characters"));
      }
      if (auto r = detail::read_field(R::fields[given], s, out); !r) return r;
    }
    for (std::size_t i = given; i < n; ++i)
      if (R::fields[i].required)
        return unexpected(s.error_here(invalid_length(given, detail::with_elements(R::expecting, n))));
    return {};
  }
  return unexpected(type_error(s, R::expecting));
}

namespace detail {
template <class E>
std::span<const std::string_view> variant_names() {
  static const auto names = [] {
    std::vector<std::string_view> v;
    for (const auto& var : Enum<E>::variants) v.push_back(var.name);
    return v;
  }();
  return names;
}
}  // namespace detail

template <class Src, class E>
Result<void, Error> decode(Src& s, E& out)
  requires IsEnum<E>
{
  const auto lookup = [](std::string_view name) -> const Variant<E>* {
    for (const auto& v : Enum<E>::variants)
      if (v.name == name) return &v;
    return nullptr;
  };
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t == Type::String) {
    auto name = s.read_string();
    if (!name) return unexpected(std::move(name).error());
    const auto* v = lookup(*name);
    if (v == nullptr) return unexpected(s.error_here(unknown_variant(*name, detail::variant_names<E>())));
    out = v->value;
    return {};
  }
  if (*t == Type::Object) {
    // Exactly one member, named after the variant, holding null. The member count is judged first, then
    // the name, then the value.
    if (auto r = s.begin_object(); !r) return r;
    std::string_view key;
    auto more = s.next_member(key);
    if (!more) return unexpected(std::move(more).error());
    if (!*more) return unexpected(s.error_here(invalid_value("map", "map with a single key")));
    const std::string name(key);
    auto vt = s.peek();
    if (!vt) return unexpected(std::move(vt).error());
    std::optional<std::string> not_unit;
    if (*vt == Type::Null) {
      if (auto r = s.read_null(); !r) return r;
    } else {
      auto d = describe_next(s);
      if (!d) return unexpected(std::move(d).error());
      not_unit = std::move(*d);
      if (*vt == Type::Array || *vt == Type::Object)
        if (auto r = s.skip_value(); !r) return r;
    }
    more = s.next_member(key);
    if (!more) return unexpected(std::move(more).error());
    if (*more) return unexpected(s.error_here(invalid_value("map", "map with a single key")));
    const auto* v = lookup(name);
    if (v == nullptr) return unexpected(s.error_here(unknown_variant(name, detail::variant_names<E>())));
    if (not_unit) return unexpected(s.error_here(invalid_type(*not_unit, "unit")));
    out = v->value;
    return {};
  }
  return unexpected(type_error(s, "string or map"));
}

// ---- encoding ----------------------------------------------------------------------------------------

inline void encode(Writer& w, const std::string& v) { w.string(v); }
inline void encode(Writer& w, bool v) { w.boolean(v); }
inline void encode(Writer& w, double v) { w.f64(v); }
inline void encode(Writer& w, const Value& v) { w.value(v); }
template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
void encode(Writer& w, I v) {
  if constexpr (std::is_unsigned_v<I>) w.u64(v);
  else w.i64(v);
}
template <class T>
void encode(Writer& w, const std::optional<T>& v) {
  if (v) encode(w, *v);
  else w.null();
}
template <class T>
void encode(Writer& w, const std::vector<T>& v) {
  w.begin_array();
  for (const T& item : v) encode(w, item);
  w.end_array();
}
/// A map in its own order: ascending for std::map, no fixed order for hash maps.
template <class Map>
  requires requires(const Map& m) {
    typename Map::mapped_type;
    { m.begin()->first } -> std::convertible_to<std::string_view>;
  }
void encode(Writer& w, const Map& m) {
  w.begin_object();
  for (const auto& [k, v] : m) {
    w.key(k);
    encode(w, v);
  }
  w.end_object();
}

template <class T>
void encode(Writer& w, const T& v)
  requires IsRecord<T>
{
  w.begin_object();
  for (const auto& f : Record<T>::fields) {
    w.key(f.key);
    f.write(w, v);
  }
  w.end_object();
}

template <class E>
void encode(Writer& w, const E& v)
  requires IsEnum<E>
{
  for (const auto& var : Enum<E>::variants)
    if (var.value == v) {
      w.string(var.name);
      return;
    }
  w.null();
}

// ---- entry points ------------------------------------------------------------------------------------

/// Reads a whole text holding one T with only white space around it.
template <class T>
Result<T, Error> from_text(std::string_view text, std::size_t max_depth = kRecordMaxDepth) {
  Reader r(text, max_depth);
  T out{};
  if (auto d = decode(r, out); !d) return unexpected(std::move(d).error());
  if (auto e = r.finish(); !e) return unexpected(std::move(e).error());
  return out;
}

/// Reads a T from a value (an IPC argument, for instance).
template <class T>
Result<T, Error> from_value(const Value& v) {
  ValueReader r(v);
  T out{};
  if (auto d = decode(r, out); !d) return unexpected(std::move(d).error());
  return out;
}

/// Appends the JSON text of `v`.
template <class T>
void write(std::string& out, const T& v, Writer::Style style = Writer::Style::Compact) {
  Writer w(out, style);
  encode(w, v);
}

/// The JSON text of `v`.
template <class T>
std::string to_text(const T& v, Writer::Style style = Writer::Style::Compact) {
  std::string out;
  write(out, v, style);
  return out;
}

}  // namespace velnor::json
