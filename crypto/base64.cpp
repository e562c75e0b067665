/*
 * Turns bytes into Base64 text and back, in the standard and the URL-safe alphabet. The decoding
 * table is computed from the encoding one at compile time, so the two cannot drift apart. The
 * standard decoders share the template decode_into and differ only in the container it fills and
 * in whether the reason for a refusal is kept. The URL-safe functions translate symbols and
 * padding and leave the bit work and strict checks to the standard ones.
 */
#include "crypto/base64.h"

#include <array>

namespace velnor::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  // Stops at 64 so that the terminating NUL of kAlphabet gets no value: byte 0 stays -1 like the
  // other non-symbols.
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kReverse = make_reverse();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    // Three bytes make four 6-bit indices, highest first: "Man" is 0x4D616E, which splits into 19,
    // 22, 5 and 46 and gives "TWFu".
    const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = in.size() - i;
  if (rest == 1) {
    // The low four bits of the second symbol stay zero, as decode_into demands: "M" gives "TQ==".
    const std::uint32_t v = in[i] << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

namespace {

constexpr char kPad = '=';

Base64Error invalid_symbol(std::size_t at, char c) {
  return {Base64Error::Kind::InvalidSymbol, at, static_cast<std::uint8_t>(c)};
}

// The cast matters where char is signed: a byte from 0x80 up would otherwise index before the
// table.
std::int8_t symbol_value(char c) { return kReverse[static_cast<unsigned char>(c)]; }

// Decodes `text` onto `out`. Every quantum but the last is four symbols of the alphabet; the last one (four
// bytes, or the one to three left over) is where padding may stand and where the length, padding and
// unused bits are judged, in that order.
template <class Out>
Result<void, Base64Error> decode_into(std::string_view text, Out& out) {
  const std::size_t size = text.size();
  const std::size_t left_over = size % 4;
  // A lone byte over a whole number of quanta that is no symbol (a line break, most often) is named
  // rather than the length it spoils; a lone "=" is judged with the last quantum.
  if (left_over == 1 && text.back() != kPad && symbol_value(text.back()) < 0)
    return unexpected(invalid_symbol(size - 1, text.back()));
  // A final full quantum is held back too, since it may hold padding: size 8 gives 4, size 7 gives
  // 4, size 0 gives 0.
  const std::size_t last = left_over != 0 ? size - left_over : (size == 0 ? 0 : size - 4);

  out.reserve(size / 4 * 3);
  for (std::size_t i = 0; i < last; i += 4) {
    std::uint32_t v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
      const std::int8_t d = symbol_value(text[k]);
      // A "=" has no value either, so padding before the last quantum is refused here as an
      // invalid symbol.
      if (d < 0) return unexpected(invalid_symbol(k, text[k]));
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }

  std::uint32_t v = 0;
  std::size_t symbols = 0, pads = 0, first_pad = 0;
  for (std::size_t k = last; k < size; ++k) {
    const char c = text[k];
    if (c == kPad) {
      if (k - last < 2) return unexpected(invalid_symbol(k, c));  // padding stands only after two symbols
      // Keeps the place of the first "=" so that "QQ=A" is blamed on the "=" at offset 2, not on
      // the "A" after it.
      if (pads++ == 0) first_pad = k;
      continue;
    }
    if (pads > 0) return unexpected(invalid_symbol(first_pad, kPad));  // a symbol after padding
    const std::int8_t d = symbol_value(c);
    if (d < 0) return unexpected(invalid_symbol(k, c));
    v = (v << 6) | static_cast<std::uint32_t>(d);
    ++symbols;
  }
  // A "=" in the first two places has already returned, so symbols is 1 here and last + symbols
  // equals size.
  if (size != 0 && symbols < 2) return unexpected(Base64Error{Base64Error::Kind::InvalidLength, last + symbols, 0});
  if ((symbols + pads) % 4 != 0) return unexpected(Base64Error{Base64Error::Kind::InvalidPadding, 0, 0});
  // Two symbols carry 12 bits, one byte and 4 unused; three carry 18, two bytes and 2 unused; four
  // leave none. "QQ==" holds 1040, whose low 4 bits are zero, and 1040 >> 4 is 65, "A"; "QR=="
  // holds 1041 and is refused.
  const std::size_t bytes = symbols * 6 / 8;
  const std::size_t unused_bits = symbols * 6 - bytes * 8;
  if ((v & ((1u << unused_bits) - 1)) != 0)
    return unexpected(Base64Error{Base64Error::Kind::InvalidLastSymbol, last + symbols - 1,
                                  static_cast<std::uint8_t>(text[last + symbols - 1])});
  v >>= unused_bits;
  for (std::size_t b = bytes; b > 0; --b) out.push_back(static_cast<std::uint8_t>(v >> ((b - 1) * 8)));
  return {};
}

}  // namespace

std::string Base64Error::text() const {
  switch (kind) {
    case Kind::InvalidSymbol:
      return "Invalid symbol " + std::to_string(symbol) + ", offset " + std::to_string(at) + ".";
    case Kind::InvalidLastSymbol:
      return "Invalid last symbol " + std::to_string(symbol) + ", offset " + std::to_string(at) + ".";
    case Kind::InvalidLength:
      return "Invalid input length: " + std::to_string(at);
    case Kind::InvalidPadding:
      break;
  }
  return "Invalid padding";
}

Result<std::vector<std::uint8_t>, Base64Error> base64_decode_checked(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (auto r = decode_into(text, out); !r) return unexpected(r.error());
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  auto r = base64_decode_checked(text);
  if (!r) return std::nullopt;
  return std::move(*r);
}

// Decodes straight into SecretBytes, so the bytes never pass through an ordinary vector.
std::optional<SecretBytes> base64_decode_secret(std::string_view text) {
  SecretBytes out;
  if (!decode_into(text, out)) return std::nullopt;
  return out;
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string standard;
  standard.reserve(text.size() + 2);
  for (const char c : text) {
    // Once mapped, "+" and "-" would look alike, so the standard symbols must be refused first;
    // "=" is refused because padding is added below.
    if (c == '+' || c == '/' || c == '=') return std::nullopt;
    standard.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
  }
  while (standard.size() % 4 != 0) standard.push_back('=');
  return base64_decode(standard);
}

}  // namespace velnor::crypto
