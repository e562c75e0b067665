#pragma once
// Lww<T>: a last-writer-wins register {value, ts, device}, the unit of the settings and trust documents
// that the user's devices keep in step, with its JSON form.
//
// JSON form (stored and synchronised): {"value":V,"ts":N,"device":"id"} in that order. Read back from the
// object form (unknown keys skipped, a repeated key fails, missing "ts" is 0, missing "device" is empty,
// missing "value" fails unless T is optional, then it is absent) or from an array of one to three elements.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/record.h"

namespace velnor {

template <class T>
struct Lww {
  T value{};
  std::int64_t ts = 0;  // ms since the Unix epoch; 0 (or less) in a register that was never written
  std::string device;   // id of the writing device; empty when never written or the device had no id

  /// Overwrites value, ts and device together, whatever the register held: a local change always wins.
  void set(T v, std::int64_t new_ts, std::string_view new_device) {
    value = std::move(v);
    ts = new_ts;
    device.assign(new_device);
  }

  /// Whether `received` beats this register: a later ts, or an equal ts and a greater device id in
  /// unsigned byte order (a proper prefix is the smaller). Equal ts and device never win.
  bool loses_to(const Lww& received) const noexcept {
    if (received.ts != ts) return received.ts > ts;
    // std::string compares through char_traits<char>, which orders bytes as unsigned char.
    return received.device.compare(device) > 0;
  }

  /// Takes `received` whole when it wins; returns whether it did.
  bool merge(const Lww& received) {
    if (!loses_to(received)) return false;
    *this = received;
    return true;
  }

  /// Whether the user has set the register on some device.
  bool is_written() const noexcept { return ts > 0; }

  friend bool operator==(const Lww&, const Lww&) = default;
};

namespace lww_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace lww_detail

template <class Src, class T>
Result<void, json::Error> decode(Src& s, Lww<T>& out) {
  using json::decode;
  constexpr bool value_optional = lww_detail::IsOptional<T>::value;
  auto t = s.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t == json::Type::Object) {
    if (auto r = s.begin_object(); !r) return r;
    bool seen[3] = {false, false, false};
    for (;;) {
      std::string_view key;
      auto more = s.next_member(key);
      if (!more) return unexpected(std::move(more).error());
      if (!*more) break;
      const int i = key == "value" ? 0 : key == "ts" ? 1 : key == "device" ? 2 : -1;
      if (i < 0) {
        if (auto r = s.skip_value(); !r) return r;
        continue;
      }
      if (seen[i]) return unexpected(s.error_here(json::duplicate_field(key)));
      seen[i] = true;
      auto r = i == 0 ? decode(s, out.value) : i == 1 ? decode(s, out.ts) : decode(s, out.device);
      if (!r) return r;
    }
    if (!value_optional && !seen[0]) return unexpected(s.error_here(json::missing_field("value")));
    return {};
  }
  if (*t == json::Type::Array) {
    if (auto r = s.begin_array(); !r) return r;
    std::size_t given = 0;
    for (;; ++given) {
      auto more = s.next_element();
      if (!more) return unexpected(std::move(more).error());
      if (!*more) break;
      if (given == 3) return unexpected(s.error_here(json::invalid_length(4, "struct Lww with 3 elements")));
      auto r = given == 0 ? decode(s, out.value) : given == 1 ? decode(s, out.ts) : decode(s, out.device);
      if (!r) return r;
    }
    // Even an optional value must be given in the array form.
    if (given == 0) return unexpected(s.error_here(json::invalid_length(0, "struct Lww with 3 elements")));
    return {};
  }
  return unexpected(json::type_error(s, "struct Lww"));
}

template <class T>
void encode(json::Writer& w, const Lww<T>& r) {
  using json::encode;
  w.begin_object();
  w.key("value");
  encode(w, r.value);
  w.key("ts").i64(r.ts);
  w.key("device").string(r.device);
  w.end_object();
}

}  // namespace velnor
