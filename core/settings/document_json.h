#pragma once
// JSON helpers shared by the synchronised documents (settings and trust): fields with a reading rule of
// their own, and maps whose repeated keys keep their later entry.

#include <map>
#include <string>
#include <string_view>

#include "json/record.h"

namespace velnor {

/// A record field read and written by `Codec` (static `read(Src&, V&)` for both sources and
/// `write(Writer&, const V&)`) instead of the rules of its member's type.
template <auto M, class Codec>
constexpr auto coded_field(std::string_view key) {
  using C = typename json::detail::MemberOf<M>::Class;
  return json::Field<C>{key, false, +[](json::Reader& s, C& c) { return Codec::read(s, c.*M); },
                        +[](json::ValueReader& s, C& c) { return Codec::read(s, c.*M); },
                        +[](json::Writer& w, const C& c) { Codec::write(w, c.*M); }};
}

/// Reads an object into any map from text keys ("a map" when it is no object); a key given twice keeps
/// its later entry.
template <class Src, class Map>
Result<void, json::Error> read_later_wins_map(Src& s, Map& out) {
  using json::decode;
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != json::Type::Object) return unexpected(json::type_error(s, "a map"));
  if (auto r = s.begin_object(); !r) return r;
  out.clear();
  for (;;) {
    std::string_view key;
    auto more = s.next_member(key);
    if (!more) return unexpected(std::move(more).error());
    if (!*more) return {};
    std::string k(key);
    typename Map::mapped_type v{};
    if (auto r = decode(s, v); !r) return r;
    out.insert_or_assign(std::move(k), std::move(v));
  }
}

/// Codec of a std::map field whose repeated keys keep their later entry; written in key order.
struct LaterWinsMap {
  template <class Src, class V>
  static Result<void, json::Error> read(Src& s, std::map<std::string, V>& m) {
    return read_later_wins_map(s, m);
  }
  template <class V>
  static void write(json::Writer& w, const std::map<std::string, V>& m) {
    json::encode(w, m);
  }
};

}  // namespace velnor
