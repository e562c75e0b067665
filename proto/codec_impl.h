#pragma once
// Definitions of the generic codec's templates. Included only by the files that instantiate them once per
// message (proto/instances_*.cpp), so that the rest of the program calls one out-of-line function per
// message instead of inlining the whole schema.

#include "proto/codec.h"

namespace velnor::proto::codec {

// ---- decoding ----

/// A length-delimited nested message (the `*_merge` readers): wire type, then budget, then its fields with
/// one level less, merged into `msg`.
template <class T>
bool merge_message(WireType wt, T& msg, Reader& r, std::uint32_t depth) {
  if (wt != WireType::LengthDelimited) return fail_wire_type(r, wt, WireType::LengthDelimited);
  if (depth == 0) return fail(r, "recursion limit reached");
  return merge_loop(msg, r, depth - 1);
}

/// One element of a repeated message field (the `*_merge_repeated` readers): appended only when it
/// decoded completely, so a failure leaves the list as it was.
template <class T>
bool merge_repeated(WireType wt, std::vector<T>& list, std::uint32_t number, Reader& r, std::uint32_t depth) {
  if (wt != WireType::LengthDelimited) return fail_wire_type(r, wt, WireType::LengthDelimited);
  if (depth == 0) return fail(r, "recursion limit reached");
  if (!make_room(r, list, number)) return false;
  list.emplace_back();
  if (!merge_loop(list.back(), r, depth - 1)) {
    list.pop_back();
    return false;
  }
  return true;
}

/// One entry of a map field: read as a length-delimited entry whatever the key's wire type; inserted only
/// when it decoded completely, replacing the value of a key already present.
template <class V>
bool merge_map_entry(std::map<std::string, V>& map, Reader& r, std::uint32_t depth) {
  if (depth == 0) return fail(r, "recursion limit reached");
  if (!take_allowance(r, sizeof(typename std::map<std::string, V>::value_type) + kMapNodeOverhead)) return false;
  schema::MapEntry<V> entry;
  if (!merge_loop(entry, r, depth - 1)) return false;
  map.insert_or_assign(std::move(entry.key), std::move(entry.value));
  return true;
}

/// True when `len` bytes at `p`, fewer than sixteen, are all ASCII (two overlapping words cover them):
/// most strings of the protocol are short ids and names, checked here without a call.
inline bool short_ascii(const std::uint8_t* p, std::size_t len) noexcept {
  if (len >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + len - 8, 8);
    return !((a | b) & 0x8080808080808080ULL);
  }
  if (len >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + len - 4, 4);
    return !((a | b) & 0x80808080U);
  }
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < len; ++i) any |= p[i];
  return any < 0x80;
}

/// A string field's value, checked as UTF-8 in the frame before it is copied out.
inline bool read_string_into(std::string& out, WireType wt, Reader& r) {
  if (wt != WireType::LengthDelimited) return fail_wire_type(r, wt, WireType::LengthDelimited);
  std::size_t len = 0;
  if (!read_length(r, len)) return false;
  const char* text = reinterpret_cast<const char*>(r.p);
  if (!(len < 16 && short_ascii(r.p, len)) && !is_valid_utf8(std::string_view(text, len))) {
    return fail(r, "invalid string value: data is not UTF-8 encoded");
  }
  // The value replaces any earlier one; appending to the emptied string spares assign's general path.
  out.clear();
  out.append(text, len);
  r.p += len;
  return true;
}

/// Decodes one occurrence of field `number`, held in `slot`.
template <class M>
bool decode_value(M& slot, std::uint32_t number, WireType wt, Reader& r, std::uint32_t depth) {
  if constexpr (std::is_same_v<M, std::string>) {
    return read_string_into(slot, wt, r);
  } else if constexpr (std::is_same_v<M, Bytes>) {
    if (wt != WireType::LengthDelimited) return fail_wire_type(r, wt, WireType::LengthDelimited);
    std::size_t len = 0;
    if (!read_length(r, len)) return false;
    slot.assign(r.p, r.p + len);
    r.p += len;
    return true;
  } else if constexpr (std::is_same_v<M, bool> || is_integer_v<M>) {
    if (wt != WireType::Varint) return fail_wire_type(r, wt, WireType::Varint);
    std::uint64_t v;
    if (!read_varint(r, v)) return false;
    if constexpr (std::is_same_v<M, bool>) {
      slot = v != 0;
    } else {
      slot = static_cast<M>(v);  // 32-bit fields keep the low 32 bits
    }
    return true;
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    if (wt != WireType::LengthDelimited) return fail_wire_type(r, wt, WireType::LengthDelimited);
    if (!make_room(r, slot, number)) return false;
    slot.emplace_back();
    if (!read_string_into(slot.back(), wt, r)) {
      slot.pop_back();
      return false;
    }
    return true;
  } else if constexpr (is_vector<M>::value) {
    return merge_repeated(wt, slot, number, r, depth);
  } else if constexpr (is_optional<M>::value) {
    if (!slot) slot.emplace();
    return merge_message(wt, *slot, r, depth);
  } else if constexpr (is_map<M>::value) {
    return merge_map_entry(slot, r, depth);
  } else {
    return merge_message(wt, slot, r, depth);  // a map's message value
  }
}

template <class V, std::size_t I>
struct Alternative;
template <std::size_t I>
struct Alternative<Payload, I> {
  using type = typename PayloadAlternative<I>::type;
};
template <std::size_t I>
struct Alternative<Request, I> {
  using type = typename RequestAlternative<I>::type;
};

/// Merges one occurrence of a oneof field (payload_merge): into the held alternative when it is the tag's,
/// otherwise into a new default alternative that replaces the held one only when it decoded completely.
template <class V, std::size_t I>
bool merge_oneof_alternative(std::optional<V>& slot, WireType wt, Reader& r, std::uint32_t depth) {
  using Alt = typename Alternative<V, I>::type;
  if (slot && slot->index() == I) return merge_message(wt, slot->template unchecked_get<I>(), r, depth);
  if (!slot) {
    Alt& fresh = slot.emplace().template emplace<Alt>();
    if (!merge_message(wt, fresh, r, depth)) {
      slot.reset();
      return false;
    }
    return true;
  }
  Alt fresh{};
  if (!merge_message(wt, fresh, r, depth)) return false;
  slot->template emplace<Alt>(std::move(fresh));
  return true;
}

/// The reader of row I of message T's table, with the row's context added to a failure.
template <class T, std::size_t I>
bool decode_row(T& msg, WireType wt, Reader& r, std::uint32_t depth) {
  constexpr const auto& f = std::get<I>(schema::Fields<T>::list);
  const bool ok = decode_value(msg.*f.member, f.number, wt, r, depth);
  if (!ok && adds_context<T>()) push_context(r, schema::Fields<T>::name, f.name);
  return ok;
}

/// The reader of alternative J of the oneof in row I of message T's table.
template <class T, std::size_t I, std::size_t J>
bool decode_oneof_row(T& msg, WireType wt, Reader& r, std::uint32_t depth) {
  constexpr const auto& f = std::get<I>(schema::Fields<T>::list);
  using V = typename std::remove_cvref_t<decltype(msg.*f.member)>::value_type;
  const bool ok = merge_oneof_alternative<V, J>(msg.*f.member, wt, r, depth);
  if (!ok && adds_context<T>()) push_context(r, schema::Fields<T>::name, f.name);
  return ok;
}

/// Message T's readers indexed by field number (a oneof's alternatives by their tags), so that a field
/// finds its reader in one step whatever the size of its message; numbers without a reader are skipped.
template <class T>
struct FieldDispatch {
  using Reader_ = bool (*)(T&, WireType, Reader&, std::uint32_t);
  static constexpr const auto& list = schema::Fields<T>::list;
  static constexpr std::size_t kRows = std::tuple_size_v<std::remove_cvref_t<decltype(list)>>;

  template <std::size_t I>
  static constexpr std::uint32_t max_number_of_row() {
    using F = std::remove_cvref_t<decltype(std::get<I>(list))>;
    if constexpr (is_oneof<F>::value) {
      using V = typename std::remove_cvref_t<decltype(std::declval<T&>().*std::get<I>(list).member)>::value_type;
      std::uint32_t m = 0;
      for (auto t : schema::Tags<V>::tags) m = t > m ? t : m;
      return m;
    } else {
      return std::get<I>(list).number;
    }
  }
  static constexpr std::uint32_t kMaxNumber = [] {
    std::uint32_t m = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((m = max_number_of_row<I>() > m ? max_number_of_row<I>() : m), ...);
    }(std::make_index_sequence<kRows>{});
    return m;
  }();
  // Field numbers are small and dense in this protocol; a table of pointers per message is cheap.
  static_assert(kMaxNumber < 1024, "a message with field numbers this large needs a sparse reader table");

  template <std::size_t I, std::size_t... J>
  static constexpr void add_oneof(std::array<Reader_, kMaxNumber + 1>& table, std::index_sequence<J...>) {
    using V = typename std::remove_cvref_t<decltype(std::declval<T&>().*std::get<I>(list).member)>::value_type;
    ((table[schema::Tags<V>::tags[J]] = &decode_oneof_row<T, I, J>), ...);
  }
  template <std::size_t I>
  static constexpr void add_row(std::array<Reader_, kMaxNumber + 1>& table) {
    using F = std::remove_cvref_t<decltype(std::get<I>(list))>;
    if constexpr (is_oneof<F>::value) {
      using V = typename std::remove_cvref_t<decltype(std::declval<T&>().*std::get<I>(list).member)>::value_type;
      add_oneof<I>(table, std::make_index_sequence<V::kAlternatives>{});
    } else {
      table[std::get<I>(list).number] = &decode_row<T, I>;
    }
  }
  static constexpr std::array<Reader_, kMaxNumber + 1> table = [] {
    std::array<Reader_, kMaxNumber + 1> t{};
    [&]<std::size_t... I>(std::index_sequence<I...>) { (add_row<I>(t), ...); }(std::make_index_sequence<kRows>{});
    return t;
  }();
};

template <class T>
bool merge_field(T& msg, std::uint32_t number, WireType wt, Reader& r, std::uint32_t depth) {
  using D = FieldDispatch<T>;
  if (number <= D::kMaxNumber) {
    if (const auto read = D::table[number]) return read(msg, wt, r, depth);
  }
  return skip_field(wt, number, r, depth);
}

template <class T>
bool merge_loop(T& msg, Reader& r, std::uint32_t depth) {
  std::size_t len = 0;
  if (!read_length(r, len)) return false;
  const std::uint8_t* stop = r.p + len;
  const std::uint8_t* outer = r.limit;
  r.limit = stop;
  while (r.p < stop) {
    std::uint32_t number;
    WireType wt;
    if (!read_key(r, number, wt)) return false;
    if (!merge_field(msg, number, wt, r, depth)) return false;
  }
  r.limit = outer;
  if (r.p != stop) return fail(r, "delimited length exceeded");
  return true;
}

// ---- encoding ----

constexpr std::size_t varint_size(std::uint64_t v) noexcept {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

inline std::uint8_t* write_varint(std::uint64_t v, std::uint8_t* p) noexcept {
  while (v >= 0x80) {
    *p++ = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(v);
  return p;
}

constexpr std::uint64_t key_of(std::uint32_t number, WireType wt) noexcept {
  return (static_cast<std::uint64_t>(number) << 3) | static_cast<std::uint64_t>(wt);
}

template <class V>
std::size_t entry_size(const std::string& key, const V& value);

template <class M>
std::uint64_t integer_bits(M v) noexcept {
  if constexpr (std::is_signed_v<M>) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));  // negative values take ten bytes
  } else {
    return static_cast<std::uint64_t>(v);
  }
}

template <class T>
std::size_t delimited_size(std::uint32_t number, const T& msg) {
  const std::size_t n = encoded_size(msg);
  return varint_size(key_of(number, WireType::LengthDelimited)) + varint_size(n) + n;
}

template <class T>
std::uint8_t* write_delimited(std::uint32_t number, const T& msg, std::uint8_t* p) {
  p = write_varint(key_of(number, WireType::LengthDelimited), p);
  p = write_varint(encoded_size(msg), p);
  return write_fields(msg, p);
}

inline std::size_t bytes_field_size(std::uint32_t number, std::size_t len) {
  return varint_size(key_of(number, WireType::LengthDelimited)) + varint_size(len) + len;
}

inline std::uint8_t* write_bytes_field(std::uint32_t number, const void* data, std::size_t len,
                                       std::uint8_t* p) {
  p = write_varint(key_of(number, WireType::LengthDelimited), p);
  p = write_varint(len, p);
  if (len) std::memcpy(p, data, len);
  return p + len;
}

/// Size of one field as proto3 writes it: defaults left out, nested messages whenever present, map entries
/// with both key and value.
template <class M>
std::size_t value_size(std::uint32_t number, const M& v) {
  if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, Bytes>) {
    return v.empty() ? 0 : bytes_field_size(number, v.size());
  } else if constexpr (std::is_same_v<M, bool>) {
    return v ? varint_size(key_of(number, WireType::Varint)) + 1 : 0;
  } else if constexpr (is_integer_v<M>) {
    return v ? varint_size(key_of(number, WireType::Varint)) + varint_size(integer_bits(v)) : 0;
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    std::size_t n = 0;
    for (const auto& s : v) n += bytes_field_size(number, s.size());
    return n;
  } else if constexpr (is_vector<M>::value) {
    std::size_t n = 0;
    for (const auto& e : v) n += delimited_size(number, e);
    return n;
  } else if constexpr (is_optional<M>::value) {
    return v ? delimited_size(number, *v) : 0;
  } else if constexpr (is_map<M>::value) {
    std::size_t n = 0;
    for (const auto& [key, value] : v) {
      const std::size_t body = entry_size(key, value);
      n += varint_size(key_of(number, WireType::LengthDelimited)) + varint_size(body) + body;
    }
    return n;
  } else {
    return delimited_size(number, v);
  }
}

template <class V>
std::size_t entry_size(const std::string& key, const V& value) {
  std::size_t n = bytes_field_size(1, key.size());
  if constexpr (std::is_same_v<V, std::string>) {
    n += bytes_field_size(2, value.size());
  } else {
    n += delimited_size(2, value);
  }
  return n;
}

template <class M>
std::uint8_t* write_value(std::uint32_t number, const M& v, std::uint8_t* p) {
  if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, Bytes>) {
    return v.empty() ? p : write_bytes_field(number, v.data(), v.size(), p);
  } else if constexpr (std::is_same_v<M, bool>) {
    if (!v) return p;
    p = write_varint(key_of(number, WireType::Varint), p);
    *p++ = 1;
    return p;
  } else if constexpr (is_integer_v<M>) {
    if (!v) return p;
    p = write_varint(key_of(number, WireType::Varint), p);
    return write_varint(integer_bits(v), p);
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    for (const auto& s : v) p = write_bytes_field(number, s.data(), s.size(), p);
    return p;
  } else if constexpr (is_vector<M>::value) {
    for (const auto& e : v) p = write_delimited(number, e, p);
    return p;
  } else if constexpr (is_optional<M>::value) {
    return v ? write_delimited(number, *v, p) : p;
  } else if constexpr (is_map<M>::value) {
    for (const auto& [key, value] : v) {
      p = write_varint(key_of(number, WireType::LengthDelimited), p);
      p = write_varint(entry_size(key, value), p);
      p = write_bytes_field(1, key.data(), key.size(), p);
      if constexpr (std::is_same_v<typename M::mapped_type, std::string>) {
        p = write_bytes_field(2, value.data(), value.size(), p);
      } else {
        p = write_delimited(2, value, p);
      }
    }
    return p;
  } else {
    return write_delimited(number, v, p);
  }
}

template <class T, class F>
std::size_t row_size(const T& msg, const F& f) {
  if constexpr (is_oneof<F>::value) {
    const auto& slot = msg.*f.member;
    if (!slot) return 0;
    using V = typename std::remove_cvref_t<decltype(slot)>::value_type;
    return slot->visit([&](const auto& alt) { return delimited_size(schema::Tags<V>::tags[slot->index()], alt); });
  } else {
    return value_size(f.number, msg.*f.member);
  }
}

template <class T, class F>
std::uint8_t* write_row(const T& msg, const F& f, std::uint8_t* p) {
  if constexpr (is_oneof<F>::value) {
    const auto& slot = msg.*f.member;
    if (!slot) return p;
    using V = typename std::remove_cvref_t<decltype(slot)>::value_type;
    return slot->visit(
        [&](const auto& alt) { return write_delimited(schema::Tags<V>::tags[slot->index()], alt, p); });
  } else {
    return write_value(f.number, msg.*f.member, p);
  }
}

template <class T>
std::size_t encoded_size(const T& msg) {
  return std::apply([&](const auto&... f) { return (std::size_t{0} + ... + row_size(msg, f)); },
                    schema::Fields<T>::list);
}

template <class T>
std::uint8_t* write_fields(const T& msg, std::uint8_t* p) {
  std::apply([&](const auto&... f) { ((p = write_row(msg, f, p)), ...); }, schema::Fields<T>::list);
  return p;
}

#define VELNOR_PROTO_DECODE_DEF(T)                                                          \
  template bool merge_field<T>(T&, std::uint32_t, WireType, Reader&, std::uint32_t);       \
  template bool merge_loop<T>(T&, Reader&, std::uint32_t);
#define VELNOR_PROTO_ENCODE_DEF(T)                          \
  template std::size_t encoded_size<T>(const T&);           \
  template std::uint8_t* write_fields<T>(const T&, std::uint8_t*);
#define VELNOR_PROTO_CODEC_DEF(T) VELNOR_PROTO_DECODE_DEF(T) VELNOR_PROTO_ENCODE_DEF(T)

}  // namespace velnor::proto::codec
