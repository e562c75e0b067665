#pragma once
// JSON writers. Every JSON text the system writes goes through these:
//   - json_write_str, the one string escaping: quotation mark, backslash and the control bytes escaped
//     (\b \t \n \f \r by name, the rest as \u00xx in lower-case hex); every other byte, "/" and 0x7F and
//     all non-ASCII bytes included, copied unchanged;
//   - integers in plain decimal; floats in the shortest form that reads back to the same double, with
//     ".0" on integral values, and null for a value that is not finite;
//   - Writer: records in their declared order, compact or pretty with two-space indentation (settings
//     files); generic Values with object keys in ascending byte order at every level.
// Writers append to the caller's buffer and cannot fail.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::json {

class Value;

/// Appends `text` as one JSON string literal, quotation marks included.
void json_write_str(std::string& out, std::string_view text);
void write_i64(std::string& out, std::int64_t v);
void write_u64(std::string& out, std::uint64_t v);
/// Shortest round-trip decimal; "1.0" for 1, "1e20" style beyond 1e16 and below 1e-5; null when not finite.
void write_f64(std::string& out, double v);
/// Compact, object keys in ascending byte order (of repeated keys only the last is written).
void write_value(std::string& out, const Value& v);

/// The compact text of a value, keys in ascending byte order.
std::string to_json(const Value& v);
/// The same, pretty-printed with two-space indentation and no newline at the end.
std::string to_json_pretty(const Value& v);

/// A streaming writer for records: the caller states keys and values in the order they are to appear.
/// It adds the separators and, in the pretty style, the line breaks and indentation. Misuse (a value
/// without a key inside an object, unbalanced ends) is a programming error and is not checked.
class Writer {
 public:
  enum class Style : std::uint8_t { Compact, Pretty };

  explicit Writer(std::string& out, Style style = Style::Compact) : out_(out), style_(style) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view k);

  Writer& null();
  Writer& boolean(bool v);
  Writer& i64(std::int64_t v);
  Writer& u64(std::uint64_t v);
  Writer& f64(double v);
  Writer& string(std::string_view v);
  /// A generic value, object keys in ascending byte order.
  Writer& value(const Value& v);
  /// Text that is already one JSON value, copied as it is.
  Writer& raw(std::string_view json);

  std::string& out() noexcept { return out_; }

 private:
  void before_value();
  void newline_indent();

  std::string& out_;
  Style style_;
  std::vector<std::uint32_t> counts_;  // values written so far in each open container
  bool after_key_ = false;
};

}  // namespace velnor::json
