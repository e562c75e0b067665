/*
 * Holds the parts of the codec that need no message type: the varints and keys that the header's
 * inline readers hand over, the skipping of unknown fields, the count of list elements ahead and
 * the failure texts. The readers move the shared Reader forward; on failure they describe it in
 * the Reader's error and return false, which callers pass straight up. The scan functions work on
 * plain pointers instead, so looking ahead changes neither position nor error.
 */
#include "proto/codec.h"

#include <fmt/format.h>

namespace velnor::proto::codec {

std::string_view wire_type_name(WireType wt) noexcept {
  switch (wt) {
    case WireType::Varint: return "Varint";
    case WireType::SixtyFourBit: return "SixtyFourBit";
    case WireType::LengthDelimited: return "LengthDelimited";
    case WireType::StartGroup: return "StartGroup";
    case WireType::EndGroup: return "EndGroup";
    case WireType::ThirtyTwoBit: return "ThirtyTwoBit";
  }
  return "?";
}

bool fail(Reader& r, std::string_view description) {
  r.err->description.assign(description);
  return false;
}

bool fail_wire_type(Reader& r, WireType found, WireType expected) {
  r.err->description = fmt::format("invalid wire type: {} (expected {})", wire_type_name(found), wire_type_name(expected));
  return false;
}

// Each byte gives seven bits, lowest first: 0xAC 0x02 is 0x2C + (2 << 7) = 300. The reader moves
// only on success; running out of bytes and a tenth byte that does not end the number both reach
// the failure at the bottom.
bool read_varint_slow(Reader& r, std::uint64_t& out) {
  const std::size_t n = r.remaining() < 10 ? r.remaining() : 10;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = r.p[i];
    v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (b < 0x80) {
      // The tenth byte is shifted by 63, so only its lowest bit still fits.
      if (i == 9 && b > 1) break;  // more than 64 bits
      r.p += i + 1;
      out = v;
      return true;
    }
  }
  return fail(r, "invalid varint");
}

bool read_key_slow(Reader& r, std::uint32_t& number, WireType& wt) {
  std::uint64_t key;
  if (!read_varint(r, key)) return false;
  if (key > 0xFFFFFFFFull) {
    r.err->description = fmt::format("invalid key value: {}", key);
    return false;
  }
  const auto type = static_cast<std::uint32_t>(key & 7);
  if (type > 5) {
    r.err->description = fmt::format("invalid wire type value: {}", type);
    return false;
  }
  number = static_cast<std::uint32_t>(key) >> 3;
  if (number == 0) return fail(r, "invalid tag value: 0");
  wt = static_cast<WireType>(type);
  return true;
}

namespace {
bool advance(Reader& r, std::uint64_t n) {
  // Compared before the pointer moves, so a huge declared length cannot carry it past the frame.
  if (n > r.remaining()) return fail(r, "buffer underflow");
  r.p += n;
  return true;
}

// A varint at `p`, not past `end`; nullptr where there is none.
const std::uint8_t* scan_varint(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& out) noexcept {
  std::uint64_t v = 0;
  for (unsigned shift = 0; shift < 64 && p < end; shift += 7) {
    const std::uint8_t b = *p++;
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (b < 0x80) {
      out = v;
      return p;
    }
  }
  return nullptr;
}

// The value of wire type `wt` at `p` skipped, not past `end`; nullptr where it cannot be (groups too).
const std::uint8_t* scan_value(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t wt) noexcept {
  std::uint64_t v;
  const auto left = static_cast<std::uint64_t>(end - p);
  switch (wt) {
    case 0: return scan_varint(p, end, v);
    case 1: return left >= 8 ? p + 8 : nullptr;
    case 5: return left >= 4 ? p + 4 : nullptr;
    case 2:
      p = scan_varint(p, end, v);
      // p now stands after the length prefix, so the room is measured again instead of taken from
      // left.
      return p && v <= static_cast<std::uint64_t>(end - p) ? p + v : nullptr;
    default: return nullptr;
  }
}
}  // namespace

std::size_t count_occurrences(const Reader& r, std::uint32_t number) noexcept {
  const std::uint8_t* end = r.limit < r.end ? r.limit : r.end;
  // The current element's key is already consumed, so the scan starts on its value, taken as
  // length-delimited because the callers of make_room check that first.
  const std::uint8_t* p = scan_value(r.p, end, 2);
  std::size_t count = 1;
  while (p && p < end) {
    std::uint64_t key;
    p = scan_varint(p, end, key);
    if (!p) break;
    if (key >> 3 == number) ++count;
    p = scan_value(p, end, key & 7);
  }
  return count;
}

// Depth falls by one per group level, which bounds the recursion on nested groups. With depth 1 an
// empty group passes, but a field inside it is handed depth 0 and fails.
bool skip_field(WireType wt, std::uint32_t number, Reader& r, std::uint32_t depth) {
  if (depth == 0) return fail(r, "recursion limit reached");
  switch (wt) {
    case WireType::Varint: {
      std::uint64_t v;
      return read_varint(r, v);
    }
    case WireType::SixtyFourBit: return advance(r, 8);
    case WireType::ThirtyTwoBit: return advance(r, 4);
    case WireType::LengthDelimited: {
      std::uint64_t len;
      if (!read_varint(r, len)) return false;
      return advance(r, len);
    }
    case WireType::StartGroup:
      for (;;) {
        std::uint32_t inner;
        WireType inner_wt;
        if (!read_key(r, inner, inner_wt)) return false;
        if (inner_wt == WireType::EndGroup) {
          // A group closes only with its own number: one opened as field 5 and closed as field 6
          // fails.
          if (inner != number) return fail(r, "unexpected end group tag");
          return true;
        }
        if (!skip_field(inner_wt, inner, r, depth - 1)) return false;
      }
    case WireType::EndGroup: return fail(r, "unexpected end group tag");
  }
  return fail(r, "unexpected end group tag");
}

}  // namespace velnor::proto::codec
