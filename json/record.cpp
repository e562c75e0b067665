#include "json/record.h"

namespace velnor::json {

namespace {
std::string found_expected(std::string_view what, std::string_view found, std::string_view expected) {
  std::string s(what);
  s += ": ";
  s += found;
  s += ", expected ";
  s += expected;
  return s;
}
}  // namespace

std::string invalid_type(std::string_view found, std::string_view expected) {
  return found_expected("invalid type", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return found_expected("invalid value", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  std::string s = "invalid length ";
  s += std::to_string(length);
  s += ", expected ";
  s += expected;
  return s;
}

std::string missing_field(std::string_view key) {
  std::string s = "missing field `";
  s += key;
  s += '`';
  return s;
}

std::string duplicate_field(std::string_view key) {
  std::string s = "duplicate field `";
  s += key;
  s += '`';
  return s;
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  std::string s = "unknown variant `";
  s += name;
  s += "`, expected ";
  if (expected.empty()) {
    s += "no variant";
  } else if (expected.size() == 1) {
    s += '`';
    s += expected[0];
    s += '`';
  } else if (expected.size() == 2) {
    s += '`';
    s += expected[0];
    s += "` or `";
    s += expected[1];
    s += '`';
  } else {
    s += "one of ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i > 0) s += ", ";
      s += '`';
      s += expected[i];
      s += '`';
    }
  }
  return s;
}

std::string describe_number(const Number& n) {
  std::string s = n.is_integer() ? "integer `" : "floating point `";
  switch (n.kind()) {
    case Number::Kind::Unsigned: write_u64(s, n.raw_u64()); break;
    case Number::Kind::Signed: write_i64(s, n.raw_i64()); break;
    case Number::Kind::Float: write_f64(s, n.raw_f64()); break;
  }
  s += '`';
  return s;
}

std::string describe_string(std::string_view text) {
  std::string s = "string ";
  json_write_str(s, text);
  return s;
}

std::string detail::with_elements(std::string_view expecting, std::size_t count) {
  std::string s(expecting);
  s += " with ";
  s += std::to_string(count);
  s += count == 1 ? " element" : " elements";
  return s;
}

Result<void, Error> decode(Reader& s, Value& out) {
  auto v = read_value(s, ObjectMode::Document);
  if (!v) return unexpected(std::move(v).error());
  out = std::move(*v);
  return {};
}

Result<void, Error> decode(ValueReader& s, Value& out) {
  auto v = s.read_any();
  if (!v) return unexpected(std::move(v).error());
  out = **v;
  return {};
}

}  // namespace velnor::json
