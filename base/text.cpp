/*
 * Validates, decodes, repairs, trims and escapes UTF-8 text. The rules for a single sequence stand
 * in sequence_length; next_scalar, valid_utf8_prefix and utf8_lossy build on it, so they agree on
 * what is well-formed and on how far to step past a fault. The trimming and cutting functions
 * return views into the caller's text, which must outlive them. count_scalars and first_scalars
 * only tell continuation bytes from others and validate nothing, so their results are exact for
 * well-formed text.
 */
#include "base/text.h"

#include <chrono>
#include <system_error>

#include "base/clock.h"

namespace velnor {
namespace {

// Length of the well-formed sequence at `pos` (1 to 4), or 0 when it is not well-formed; in that case
// `bad_len` is the length of the maximal invalid subpart (at least 1). Follows Table 3-7 of the Unicode
// standard, so overlong forms, surrogates and values above U+10FFFF are refused at the first byte that
// proves them wrong.
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t& bad_len, char32_t& out) noexcept {
  // The cast matters where char is signed: 0xE2 would otherwise compare as a negative number.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c0 = b(pos);
  if (c0 < 0x80) {
    out = c0;
    return 1;
  }
  std::size_t need;
  // Range allowed for the second byte, narrowed below for four lead bytes. After E0 it starts at
  // A0, since E0 80 AF would be an overlong form of U+002F; after ED it stops at 9F, just short of
  // the surrogates.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t value;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2. They fall to the
  // last branch, as do lone continuation bytes and F5 and above.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    need = 1;
    value = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    need = 2;
    value = c0 & 0x0F;
    if (c0 == 0xE0) lo = 0xA0;
    if (c0 == 0xED) hi = 0x9F;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    need = 3;
    value = c0 & 0x07;
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;
  } else {
    bad_len = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    // Text that ends inside a sequence makes one bad part of the bytes present: E2 82 at the end
    // gives bad_len 2.
    if (pos + i >= s.size()) {
      bad_len = i;
      return 0;
    }
    const unsigned char c = b(pos + i);
    const unsigned char l = i == 1 ? lo : 0x80;
    const unsigned char h = i == 1 ? hi : 0xBF;
    if (c < l || c > h) {
      // The offending byte is not counted, because it may start a good character: in E2 82 7A,
      // bad_len is 2 and the z is read next.
      bad_len = i;
      return 0;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC, the euro
    // sign.
    value = (value << 6) | (c & 0x3F);
  }
  out = value;
  return need + 1;
}

// True when the `len` bytes at `s`, fewer than sixteen, are all ASCII: two overlapping words cover them.
bool all_ascii_short(const unsigned char* s, std::size_t len) noexcept {
  // For 11 bytes the two words cover indexes 0 to 7 and 3 to 10, so nothing is read past the end.
  if (len >= 8) {
    std::uint64_t a, b;
    __builtin_memcpy(&a, s, 8);
    __builtin_memcpy(&b, s + len - 8, 8);
    return !((a | b) & 0x8080808080808080ULL);
  }
  if (len >= 4) {
    std::uint32_t a, b;
    __builtin_memcpy(&a, s, 4);
    __builtin_memcpy(&b, s + len - 4, 4);
    return !((a | b) & 0x80808080U);
  }
  unsigned char any = 0;
  for (std::size_t i = 0; i < len; ++i) any |= s[i];
  return any < 0x80;
}

}  // namespace

// Moves pos past the character or past the bad part, so a loop over it advances either way. pos
// must be below bytes.size(), as the first byte is read without a check.
std::optional<char32_t> next_scalar(std::string_view bytes, std::size_t& pos) noexcept {
  std::size_t bad = 0;
  char32_t c = 0;
  const std::size_t n = sequence_length(bytes, pos, bad, c);
  if (n == 0) {
    pos += bad;
    return std::nullopt;
  }
  pos += n;
  return c;
}

std::size_t valid_utf8_prefix(std::string_view bytes) noexcept {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::size_t n = bytes.size();
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  while (pos < n) {
    // ASCII fast path: sixteen bytes at a time, then the tail in two overlapping words.
    while (pos + 16 <= n) {
      std::uint64_t a, b;
      __builtin_memcpy(&a, s + pos, 8);
      __builtin_memcpy(&b, s + pos + 8, 8);
      // An ASCII byte has its top bit clear, so one test of the combined words finds a non-ASCII
      // byte among all sixteen.
      if ((a | b) & kHighBits) break;
      pos += 16;
    }
    if (n - pos < 16 && all_ascii_short(s + pos, n - pos)) break;
    while (pos < n && s[pos] < 0x80) ++pos;
    if (pos >= n) break;
    std::size_t bad = 0;
    char32_t c = 0;
    const std::size_t len = sequence_length(bytes, pos, bad, c);
    // pos still stands at the start of the malformed sequence, which is the length of the valid
    // prefix.
    if (len == 0) return pos;
    pos += len;
  }
  return n;
}

bool is_valid_utf8(std::string_view bytes) noexcept { return valid_utf8_prefix(bytes) == bytes.size(); }

// Writes the shortest form of c without checking it: keeping out surrogates and values above
// U+10FFFF is up to the caller.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::size_t good = valid_utf8_prefix(bytes);
  if (good == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    out.append(bytes.substr(pos, good - pos));
    pos = good;
    if (pos >= bytes.size()) break;
    std::size_t bad = 0;
    char32_t c = 0;
    // Called only for bad: good stopped at a malformed sequence, so bad is at least 1 and the loop
    // moves on.
    sequence_length(bytes, pos, bad, c);
    out.append("\xEF\xBF\xBD");
    pos += bad;
    // The prefix is measured from pos, so pos is added back to make an index into bytes. For "a",
    // E2, 82, "z", good is first 1, pos then becomes 3 and good 4.
    good = pos + valid_utf8_prefix(bytes.substr(pos));
  }
  return out;
}

std::size_t count_scalars(std::string_view text) noexcept {
  std::size_t n = 0;
  for (const char ch : text) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

std::string_view first_scalars(std::string_view text, std::size_t limit) noexcept {
  // A scalar starts at every byte that is not a continuation byte: the cut falls just before the one that
  // would exceed the limit.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The test comes at the first byte of the next scalar, so the last one kept is whole: with
    // limit 2, "a😀b" is cut at index 5.
    if (seen == limit) return text.substr(0, i);
    ++seen;
  }
  return text;
}

namespace {
// Length of the White_Space character ending at `end` (exclusive), or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) noexcept {
  // Steps back at most four bytes, the longest sequence, to find a lead byte, then decodes
  // forward. The test of pos against end refuses a space followed by a stray continuation byte,
  // where decoding stops one byte short.
  std::size_t start = end;
  while (start > 0 && end - start < 4) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
  }
  std::size_t pos = start;
  const auto c = next_scalar(s, pos);
  return (c && pos == end && is_unicode_white_space(*c)) ? end - start : 0;
}
}  // namespace

std::string_view trim_start(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const auto c = next_scalar(text, next);
    // A malformed byte ends the trimming as visible text does, so it stays in the result.
    if (!c || !is_unicode_white_space(*c)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t n = white_space_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) noexcept { return trim_end(trim_start(text)); }

std::string escape_control_chars(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t from = pos;
    const auto c = next_scalar(text, pos);
    if (!c) {
      append_utf8(out, 0xFFFD);
    } else if (*c == '\\') {
      // Doubling the backslash keeps the output unambiguous: a backslash and an n in the input
      // cannot be taken for an escaped line feed.
      out += "\\\\";
    } else if (*c == '\n') {
      out += "\\n";
    } else if (*c == '\r') {
      out += "\\r";
    } else if (*c == '\t') {
      out += "\\t";
    } else if (is_control_char(*c)) {
      out += "\\u{";
      // Two digits suffice for control characters, the highest being U+009F. A leading zero is
      // dropped: NUL gives 0, and ESC gives 1b.
      if (*c > 0xF) out += kDigits[(*c >> 4) & 0xF];
      out += kDigits[*c & 0xF];
      out += '}';
    } else {
      out.append(text.substr(from, pos - from));
    }
  }
  return out;
}

std::string errno_text(int err) { return std::generic_category().message(err); }

std::string os_error_text(int err) { return errno_text(err) + " (os error " + std::to_string(err) + ")"; }

// Changes A to Z only, whatever the locale; the bytes of non-ASCII characters pass through
// untouched.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::uint64_t now_ms() noexcept {
  // ms_since_epoch gives 0 for a clock set before 1970, so the cast never turns a negative number
  // into a huge one.
  return static_cast<std::uint64_t>(ms_since_epoch(std::chrono::system_clock::now()));
}

}  // namespace velnor
