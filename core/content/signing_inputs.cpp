/*
 * Builds the byte strings to be signed by joining parts, each preceded by its length in four
 * big-endian bytes. The lengths keep the boundaries distinct: "ab", "c" and "a", "bc" would
 * otherwise join to the same bytes.
 */
#include "core/content/signing_inputs.h"

#include "base/gcc_false_alarm.h"

namespace velnor {
namespace {

void append_prefixed(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size) {
  // A size of 300 is written as 0, 0, 1, 44. From 2^32 up the prefix would lose its high bits
  // while the insert below still appended every byte.
  const auto len = static_cast<std::uint32_t>(size);
  out.push_back(static_cast<std::uint8_t>(len >> 24));
  out.push_back(static_cast<std::uint8_t>(len >> 16));
  out.push_back(static_cast<std::uint8_t>(len >> 8));
  out.push_back(static_cast<std::uint8_t>(len));
  out.insert(out.end(), data, data + size);
}

const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

std::vector<std::uint8_t> build_signed_triple(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                              std::span<const std::uint8_t> c) {
  std::vector<std::uint8_t> out;
  // The 12 is for three four-byte prefixes.
  out.reserve(12 + a.size() + b.size() + c.size());
  append_prefixed(out, a.data(), a.size());
  append_prefixed(out, b.data(), b.size());
  append_prefixed(out, c.data(), c.size());
  return out;
}

std::vector<std::uint8_t> build_signed_triple(std::string_view a, std::string_view b,
                                              std::span<const std::uint8_t> c) {
  return build_signed_triple(std::span(bytes_of(a), a.size()), std::span(bytes_of(b), b.size()), c);
}

std::vector<std::uint8_t> build_self_approve_payload(std::string_view user_id, std::string_view device_id) {
  std::vector<std::uint8_t> out;
  // The 8 covers two four-byte prefixes; the label has none, its length being fixed. Two ids of 36
  // bytes each give 22 + 8 + 72 = 102 bytes.
  out.reserve(kSelfApproveLabel.size() + 8 + user_id.size() + device_id.size());
  // GCC 12's false -Wstringop-overflow= on an insert after reserve() (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Wstringop-overflow")
  out.insert(out.end(), bytes_of(kSelfApproveLabel), bytes_of(kSelfApproveLabel) + kSelfApproveLabel.size());
  VELNOR_GCC_FALSE_ALARM_END
  append_prefixed(out, bytes_of(user_id), user_id.size());
  append_prefixed(out, bytes_of(device_id), device_id.size());
  return out;
}

}  // namespace velnor
