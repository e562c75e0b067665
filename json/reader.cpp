/*
 * Reads strict JSON from a text in memory, one token at a time, without building a tree. A caller
 * peeks at the next value's type, then reads it, skips it, or enters a container and asks for
 * entries until there are none; finish then makes sure that only whitespace is left. The methods
 * share one cursor, a nesting depth and a flag for a container's first entry, so calls must follow
 * the order of the text. The text is not copied and must outlive the reader and the views into it.
 */
#include "json/reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/text.h"

namespace velnor::json {

std::string Error::text() const {
  if (!has_position()) return message;
  std::string out = message;
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return out;
}

void position_of(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column) noexcept {
  if (offset > text.size()) offset = text.size();
  line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  column = offset - line_start;
}

namespace {

constexpr bool is_ws(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_cont(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence of a non-ASCII lead byte at data[pos], or 0 when ill-formed.
std::size_t utf8_sequence(const char* data, std::size_t pos, std::size_t size) noexcept {
  // b() checks no bounds: pos must be below size, and b(1) to b(3) are used only after a test of
  // left.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(data[pos + i]); };
  const unsigned char c = b(0);
  const std::size_t left = size - pos;
  // C0 and C1 are left out because they could only start an overlong form of an ASCII character.
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && is_cont(b(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !is_cont(b(1)) || !is_cont(b(2))) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !is_cont(b(1)) || !is_cont(b(2)) || !is_cont(b(3))) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Reader::Reader(std::string_view text, std::size_t max_depth) noexcept
    : data_(text.data()), size_(text.size()), max_depth_(max_depth) {}

Error Reader::fail(std::string message, std::size_t at) const {
  Error e{std::move(message), 0, 0};
  position_of(std::string_view(data_, size_), at, e.line, e.column);
  return e;
}

Error Reader::error_here(std::string message) const { return fail(std::move(message), pos_); }

void Reader::skip_ws() noexcept {
  while (pos_ < size_ && is_ws(data_[pos_])) ++pos_;
}

Result<Type, Error> Reader::peek() {
  if (pos_ == 0 && size_ >= 3 && std::memcmp(data_, "\xEF\xBB\xBF", 3) == 0)
    return unexpected(fail("byte-order mark is not allowed", 1));
  skip_ws();
  return peek_at_value();
}

// Decides from one byte and consumes nothing, so Type::Bool for a 't' does not yet mean that
// "true" follows; the read method checks the rest.
Result<Type, Error> Reader::peek_at_value() {
  if (pos_ >= size_) return unexpected(fail("unexpected end of input", size_));
  switch (data_[pos_]) {
    case 'n': return Type::Null;
    case 't':
    case 'f': return Type::Bool;
    case '"': return Type::String;
    case '[': return Type::Array;
    case '{': return Type::Object;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return Type::Number;
    default: return unexpected(fail("expected a value", pos_ + 1));
  }
}

// Looks no further than the word: for "nullx" it succeeds and leaves the x to the next call, where
// finish, next_member or next_element refuses it.
Result<void, Error> Reader::expect_literal(std::string_view word) {
  for (char c : word) {
    if (pos_ >= size_) return unexpected(fail("unexpected end of input", size_));
    if (data_[pos_] != c) return unexpected(fail("invalid literal", pos_ + 1));
    ++pos_;
  }
  return {};
}

Result<void, Error> Reader::read_null() {
  auto t = peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Null) return unexpected(fail("expected null", pos_ + 1));
  return expect_literal("null");
}

Result<bool, Error> Reader::read_bool() {
  auto t = peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Bool) return unexpected(fail("expected a boolean", pos_ + 1));
  const bool v = data_[pos_] == 't';
  auto r = expect_literal(v ? "true" : "false");
  if (!r) return unexpected(std::move(r).error());
  return v;
}

// An empty optional marks a token that is well formed but too large for a double; here that
// becomes an error placed right after the token.
Result<Number, Error> Reader::read_number() {
  auto n = read_any_number();
  if (!n) return unexpected(std::move(n).error());
  if (!*n) return unexpected(fail("number out of range", pos_));
  return **n;
}

// Checks the grammar by hand first, so the conversion sees only a token that JSON allows. An
// integer token within u64 or i64 stays exact, and "-0" becomes the integer 0; anything else goes
// through from_chars.
Result<std::optional<Number>, Error> Reader::read_any_number() {
  auto t = peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Number) return unexpected(fail("expected a number", pos_ + 1));
  const std::size_t start = pos_;
  const bool negative = data_[pos_] == '-';
  if (negative) ++pos_;
  const auto need_digit = [&]() -> Result<void, Error> {
    if (pos_ >= size_) return unexpected(fail("unexpected end of input", size_));
    if (!is_digit(data_[pos_])) return unexpected(fail("invalid number", pos_ + 1));
    return {};
  };
  if (auto r = need_digit(); !r) return unexpected(std::move(r).error());
  const std::size_t int_start = pos_;
  // A leading zero ends the integer part: "01" reads as 0, and the 1 left behind is refused by
  // finish or the next separator check.
  if (data_[pos_] == '0') {
    ++pos_;
  } else {
    while (pos_ < size_ && is_digit(data_[pos_])) ++pos_;
  }
  const std::size_t int_end = pos_;
  std::size_t frac_start = pos_, frac_end = pos_;
  bool is_float = false;
  if (pos_ < size_ && data_[pos_] == '.') {
    is_float = true;
    ++pos_;
    if (auto r = need_digit(); !r) return unexpected(std::move(r).error());
    frac_start = pos_;
    while (pos_ < size_ && is_digit(data_[pos_])) ++pos_;
    frac_end = pos_;
  }
  std::int64_t exp_value = 0;
  if (pos_ < size_ && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    bool exp_negative = false;
    if (pos_ < size_ && (data_[pos_] == '+' || data_[pos_] == '-')) exp_negative = data_[pos_++] == '-';
    if (auto r = need_digit(); !r) return unexpected(std::move(r).error());
    while (pos_ < size_ && is_digit(data_[pos_])) {
      // Stops growing at ten digits, at most 9,999,999,999, so a long exponent cannot overflow;
      // the remaining digits are still consumed.
      if (exp_value < 1'000'000'000) exp_value = exp_value * 10 + (data_[pos_] - '0');
      ++pos_;
    }
    if (exp_negative) exp_value = -exp_value;
  }

  if (!is_float) {
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (std::size_t i = int_start; i < int_end; ++i) {
      const auto d = static_cast<std::uint64_t>(data_[i] - '0');
      // Tests before multiplying, since unsigned arithmetic would wrap silently. With magnitude
      // 1844674407370955161 a next digit of 5 still fits and gives the u64 maximum, while a 6 is
      // an overflow.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        overflow = true;
        break;
      }
      magnitude = magnitude * 10 + d;
    }
    if (!overflow) {
      if (!negative) return std::optional(Number::from_u64(magnitude));
      // INT64_MIN has a magnitude of 2^63, one more than INT64_MAX, so it cannot be made by
      // negating an int64_t and gets its own case.
      constexpr std::uint64_t kMinMagnitude = static_cast<std::uint64_t>(INT64_MAX) + 1;
      if (magnitude < kMinMagnitude) return std::optional(Number::from_i64(-static_cast<std::int64_t>(magnitude)));
      if (magnitude == kMinMagnitude) return std::optional(Number::from_i64(INT64_MIN));
    }
    // An integer token beyond both ranges is kept as a float.
  }

  double value = 0;
  // from_chars ignores the locale and needs no terminating zero, unlike strtod. On
  // result_out_of_range it leaves value untouched, so the branch below has to choose the result.
  const auto res = std::from_chars(data_ + start, data_ + pos_, value);
  if (res.ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow from the decimal exponent of the first significant digit.
    std::int64_t lead_exp = 0;
    bool found = false;
    for (std::size_t i = int_start; i < int_end && !found; ++i)
      if (data_[i] != '0') {
        lead_exp = static_cast<std::int64_t>(int_end - i) - 1;
        found = true;
      }
    for (std::size_t i = frac_start; i < frac_end && !found; ++i)
      if (data_[i] != '0') {
        lead_exp = -static_cast<std::int64_t>(i - frac_start) - 1;
        found = true;
      }
    // The sign of the sum is enough, as out-of-range values lie far from 1. "1e400" gives 0 + 400
    // and counts as too large; "0.001e-400" gives -3 - 400 and becomes zero, which keeps a minus
    // sign.
    if (found && lead_exp + exp_value > 0) return std::optional<Number>();  // beyond the range
    value = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || res.ptr != data_ + pos_) {
    return unexpected(fail("invalid number", pos_));
  }
  if (!std::isfinite(value)) return std::optional<Number>();
  return std::optional(Number::from_f64(value));
}

Result<std::string_view, Error> Reader::read_string() {
  auto t = peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::String) return unexpected(fail("expected a string", pos_ + 1));
  return scan_string(string_scratch_);
}

// The reader stands on the opening quotation mark.
Result<std::string_view, Error> Reader::scan_string(std::string& scratch) {
  // Returns a view into the input when the string has no escape, and into scratch otherwise; the
  // latter lasts only until scratch is used again. next_member passes a scratch of its own, so
  // reading a string value does not overwrite the key before it.
  ++pos_;
  const std::size_t start = pos_;
  // Fast path: no escape, the view points into the input.
  while (pos_ < size_) {
    const auto c = static_cast<unsigned char>(data_[pos_]);
    if (c == '"') {
      ++pos_;
      return std::string_view(data_ + start, pos_ - 1 - start);
    }
    if (c == '\\') break;
    if (c < 0x20) return unexpected(fail("control character in string", pos_ + 1));
    if (c < 0x80) {
      ++pos_;
      continue;
    }
    const std::size_t n = utf8_sequence(data_, pos_, size_);
    if (n == 0) return unexpected(fail("invalid UTF-8 in string", pos_ + 1));
    pos_ += n;
  }
  if (pos_ >= size_) return unexpected(fail("unexpected end of input", size_));

  scratch.assign(data_ + start, pos_ - start);
  while (pos_ < size_) {
    const auto c = static_cast<unsigned char>(data_[pos_]);
    if (c == '"') {
      ++pos_;
      return std::string_view(scratch);
    }
    if (c == '\\') {
      if (pos_ + 1 >= size_) return unexpected(fail("unexpected end of input", size_));
      const char e = data_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case '"': scratch += '"'; break;
        case '\\': scratch += '\\'; break;
        case '/': scratch += '/'; break;
        case 'b': scratch += '\b'; break;
        case 'f': scratch += '\f'; break;
        case 'n': scratch += '\n'; break;
        case 'r': scratch += '\r'; break;
        case 't': scratch += '\t'; break;
        case 'u': {
          const auto hex4 = [&](char32_t& out) -> Result<void, Error> {
            if (size_ - pos_ < 4) return unexpected(fail("unexpected end of input", size_));
            out = 0;
            for (int i = 0; i < 4; ++i) {
              const int h = hex_value(data_[pos_]);
              ++pos_;
              if (h < 0) return unexpected(fail("invalid escape", pos_));
              out = out * 16 + static_cast<char32_t>(h);
            }
            return {};
          };
          char32_t cp = 0;
          if (auto r = hex4(cp); !r) return unexpected(std::move(r).error());
          if (cp >= 0xDC00 && cp <= 0xDFFF) return unexpected(fail("unpaired surrogate in escape", pos_));
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (size_ - pos_ < 2 || data_[pos_] != '\\' || data_[pos_ + 1] != 'u')
              return unexpected(fail("unpaired surrogate in escape", pos_));
            pos_ += 2;
            char32_t low = 0;
            if (auto r = hex4(low); !r) return unexpected(std::move(r).error());
            if (low < 0xDC00 || low > 0xDFFF) return unexpected(fail("unpaired surrogate in escape", pos_));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(scratch, cp);
          break;
        }
        default: return unexpected(fail("invalid escape", pos_));
      }
      continue;
    }
    if (c < 0x20) return unexpected(fail("control character in string", pos_ + 1));
    const std::size_t run = pos_;
    if (c < 0x80) {
      ++pos_;
      while (pos_ < size_) {
        const auto d = static_cast<unsigned char>(data_[pos_]);
        if (d == '"' || d == '\\' || d < 0x20 || d >= 0x80) break;
        ++pos_;
      }
    } else {
      const std::size_t n = utf8_sequence(data_, pos_, size_);
      if (n == 0) return unexpected(fail("invalid UTF-8 in string", pos_ + 1));
      pos_ += n;
    }
    scratch.append(data_ + run, pos_ - run);
  }
  return unexpected(fail("unexpected end of input", size_));
}

// The caller must have checked that pos_ is on the opening bracket. The depth is tested before
// anything changes, and a limit of 0 refuses any container.
Result<void, Error> Reader::enter() {
  if (depth_ >= max_depth_) return unexpected(fail("nesting too deep", pos_ + 1));
  ++depth_;
  ++pos_;
  // One flag serves all levels: an inner container clears it in its first next_member or
  // next_element call, so once that container ends, the outer one expects a comma or its own end.
  first_ = true;
  return {};
}

Result<void, Error> Reader::begin_object() {
  auto t = peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Object) return unexpected(fail("expected an object", pos_ + 1));
  return enter();
}

Result<void, Error> Reader::begin_array() {
  auto t = peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != Type::Array) return unexpected(fail("expected an array", pos_ + 1));
  return enter();
}

// Returns true with the cursor after the colon; the caller must then read or skip the value before
// it calls again. False means that the closing brace was consumed and the depth lowered. Repeated
// keys are passed on as they come.
Result<bool, Error> Reader::next_member(std::string_view& key) {
  skip_ws();
  if (pos_ >= size_) return unexpected(fail("unexpected end of input", size_));
  const bool first = first_;
  first_ = false;
  char c = data_[pos_];
  if (c == '}') {
    ++pos_;
    --depth_;
    return false;
  }
  if (!first) {
    if (c != ',') return unexpected(fail("expected ',' or '}'", pos_ + 1));
    ++pos_;
    skip_ws();
    if (pos_ >= size_) return unexpected(fail("unexpected end of input", size_));
    c = data_[pos_];
    if (c == '}') return unexpected(fail("trailing comma", pos_ + 1));
  }
  if (c != '"') return unexpected(fail("expected a string key", pos_ + 1));
  auto k = scan_string(key_scratch_);
  if (!k) return unexpected(std::move(k).error());
  key = *k;
  skip_ws();
  if (pos_ >= size_) return unexpected(fail("unexpected end of input", size_));
  if (data_[pos_] != ':') return unexpected(fail("expected ':'", pos_ + 1));
  ++pos_;
  return true;
}

// Unlike next_member it consumes nothing of the entry itself. For "[,1]" it returns true, and the
// read that follows refuses the comma.
Result<bool, Error> Reader::next_element() {
  skip_ws();
  if (pos_ >= size_) return unexpected(fail("unexpected end of input", size_));
  const bool first = first_;
  first_ = false;
  const char c = data_[pos_];
  if (c == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  if (!first) {
    if (c != ',') return unexpected(fail("expected ',' or ']'", pos_ + 1));
    ++pos_;
    skip_ws();
    if (pos_ >= size_) return unexpected(fail("unexpected end of input", size_));
    if (data_[pos_] == ']') return unexpected(fail("trailing comma", pos_ + 1));
  }
  return true;
}

// Walks nested containers in a loop instead of by recursion, so a level costs one byte of open and
// no call stack. For [1,{"a":2}] open goes "a", "ao", "a", empty, and the method returns when the
// outermost container closes. A scalar returns after one pass.
Result<void, Error> Reader::skip_value() {
  std::string open;  // 'o' or 'a' per container entered here
  for (;;) {
    if (!open.empty()) {
      bool more = false;
      if (open.back() == 'o') {
        std::string_view key;
        auto m = next_member(key);
        if (!m) return unexpected(std::move(m).error());
        more = *m;
      } else {
        auto m = next_element();
        if (!m) return unexpected(std::move(m).error());
        more = *m;
      }
      if (!more) {
        open.pop_back();
        if (open.empty()) return {};
        // The closed container was itself a value of the one around it, so that one is asked for
        // its next entry.
        continue;
      }
    }
    auto t = peek();
    if (!t) return unexpected(std::move(t).error());
    Result<void, Error> r;
    switch (*t) {
      case Type::Null: r = read_null(); break;
      case Type::Bool: {
        auto b = read_bool();
        if (!b) r = unexpected(std::move(b).error());
        break;
      }
      case Type::Number: {
        // With the flag set, a number too large for a double is skipped like any other; a
        // malformed one still fails.
        if (passes_numbers_beyond_range_) {
          auto n = read_any_number();
          if (!n) r = unexpected(std::move(n).error());
        } else {
          auto n = read_number();
          if (!n) r = unexpected(std::move(n).error());
        }
        break;
      }
      case Type::String: {
        auto s = scan_string(string_scratch_);
        if (!s) r = unexpected(std::move(s).error());
        break;
      }
      case Type::Array:
        r = enter();
        if (r) open += 'a';
        break;
      case Type::Object:
        r = enter();
        if (r) open += 'o';
        break;
    }
    if (!r) return r;
    if (open.empty()) return {};
  }
}

// peek comes first to move past whitespace, so the view begins at the value itself and ends with
// its last byte. It shows the input as written, escapes included.
Result<std::string_view, Error> Reader::read_raw() {
  if (auto t = peek(); !t) return unexpected(std::move(t).error());
  const std::size_t start = pos_;
  if (auto r = skip_value(); !r) return unexpected(std::move(r).error());
  return std::string_view(data_ + start, pos_ - start);
}

// Belongs after the top-level value, because the read methods stop right behind it: without this
// call "1 2" would pass as 1.
Result<void, Error> Reader::finish() {
  skip_ws();
  if (pos_ < size_) return unexpected(fail("trailing characters", pos_ + 1));
  return {};
}

}  // namespace velnor::json
