#pragma once
// Builds protobuf bytes by hand for the decoder tests, independently of the codec under test.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::proto::testing {

class Wire {
 public:
  Wire() = default;

  Wire& raw(std::initializer_list<std::uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  Wire& raw(std::span<const std::uint8_t> b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Wire& varint(std::uint64_t v) {
    while (v >= 0x80) {
      bytes_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Wire& key(std::uint32_t field, std::uint32_t wire_type) {
    return varint((static_cast<std::uint64_t>(field) << 3) | wire_type);
  }
  /// A varint field.
  Wire& u(std::uint32_t field, std::uint64_t v) { return key(field, 0).varint(v); }
  /// A length-delimited field holding text or bytes.
  Wire& s(std::uint32_t field, std::string_view text) {
    key(field, 2).varint(text.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  /// A length-delimited field holding a nested message.
  Wire& m(std::uint32_t field, const Wire& inner) {
    key(field, 2).varint(inner.bytes_.size());
    return raw(inner.bytes_);
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  operator std::span<const std::uint8_t>() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

inline std::string hex(std::span<const std::uint8_t> b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace velnor::proto::testing
