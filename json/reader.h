#pragma once
// json::Reader: a strict pull reader over one JSON text (RFC 8259 only). The text is a byte span, never a
// NUL-terminated pointer. It must be valid UTF-8; escapes are checked (an unpaired surrogate escape is an
// error); comments, trailing commas, a leading byte-order mark and white space other than space, tab, line
// feed and carriage return are refused. The caller gives the nesting limit: the number of arrays and
// objects that may be open at once (opening one more is an error).
//
// The reader builds nothing: callers step through the text value by value (record.h builds record readers
// on it, value.h builds trees). Every error carries the line and column where reading stopped and never
// quotes the input. After an error the reader is spent: its state is unspecified.
//
// Not thread-safe; one reader per text. The text must outlive the reader and every view it hands out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/error.h"
#include "json/number.h"

namespace velnor::json {

/// Nesting limit of records and content texts read by the core and the shell's settings files.
inline constexpr std::size_t kRecordMaxDepth = 127;
/// Nesting limit of values built at run time (IPC arguments, JSON-RPC bodies, tool results).
inline constexpr std::size_t kValueMaxDepth = 128;

/// The JSON type of the value that starts at the reader's position.
enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

class Reader {
 public:
  Reader(std::string_view text, std::size_t max_depth) noexcept;
  Reader(std::span<const std::uint8_t> bytes, std::size_t max_depth) noexcept
      : Reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), max_depth) {}
  Reader(std::span<const std::byte> bytes, std::size_t max_depth) noexcept
      : Reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), max_depth) {}

  /// Skips white space and tells the type of the next value without reading it. Fails at the end of the
  /// text, on a byte that starts no value, and on a byte-order mark at the start.
  Result<Type, Error> peek();

  Result<void, Error> read_null();
  Result<bool, Error> read_bool();
  /// Refuses a number beyond a double's range (1e400, -1e400) as "number out of range".
  Result<Number, Error> read_number();
  /// Reads a number as read_number does, except that one beyond a double's range answers none.
  Result<std::optional<Number>, Error> read_any_number();
  /// The decoded text of a string. The view points into the input when the string has no escape, else
  /// into a buffer of the reader; it stays valid until the next read_string or skip_value.
  Result<std::string_view, Error> read_string();

  /// Enters an object. Then call next_member until it answers false: each true comes with the member's
  /// decoded key (valid until the next next_member) and the reader before the member's value, which the
  /// caller must read or skip before the next call. False means the closing brace was read.
  Result<void, Error> begin_object();
  Result<bool, Error> next_member(std::string_view& key);

  /// Enters an array; next_element answers true before each element and false after the closing bracket.
  Result<void, Error> begin_array();
  Result<bool, Error> next_element();

  /// Reads one value of any type, checking it fully, and drops it.
  Result<void, Error> skip_value();
  /// Reads one value of any type, checking it fully, and answers its text as written, without the white
  /// space around it: a number keeps every digit of its token (an integer beyond 64 bits included), a
  /// string its escapes. The view points into the input.
  Result<std::string_view, Error> read_raw();

  /// From now on skip_value and read_raw pass over a number beyond a double's range rather than refuse it,
  /// and the value reader (value.h) keeps it as null, as json::Value keeps a double that is not finite:
  /// for texts whose numbers are checked where they are used, not where they are read.
  void pass_numbers_beyond_range() noexcept { passes_numbers_beyond_range_ = true; }
  bool passes_numbers_beyond_range() const noexcept { return passes_numbers_beyond_range_; }

  /// Succeeds when only white space remains.
  Result<void, Error> finish();

  /// An error with `message` at the current position.
  Error error_here(std::string message) const;

  /// Readers of text have no container sizes to tell (the value reader does); see record.h.
  static constexpr bool knows_array_length = false;

  std::size_t offset() const noexcept { return pos_; }
  std::size_t depth() const noexcept { return depth_; }
  std::size_t max_depth() const noexcept { return max_depth_; }

 private:
  Result<Type, Error> peek_at_value();
  Result<void, Error> expect_literal(std::string_view word);
  Result<std::string_view, Error> scan_string(std::string& scratch);
  Result<void, Error> enter();
  void skip_ws() noexcept;
  Error fail(std::string message, std::size_t at) const;

  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::size_t max_depth_;
  bool first_ = false;  // the container just entered has had no element yet
  bool passes_numbers_beyond_range_ = false;
  std::string key_scratch_;
  std::string string_scratch_;
};

/// The position after the first `offset` bytes of `text`: the line (1-based) and the number of bytes of
/// that line read so far (0 at the start of a line). An error names the offending byte as read, so its
/// column is that byte's 1-based column.
void position_of(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column) noexcept;

}  // namespace velnor::json
