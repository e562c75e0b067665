#pragma once
// json::Value: a free JSON value. Objects are lists of members; how a parsed object keeps its members is
// the caller's choice (ObjectMode):
//   - Document: every member in document order, repeated keys kept, so that the reader that consumes the
//     value decides what a repeated key means;
//   - Sorted: members in ascending byte order of their keys, a repeated key keeping its last value; this
//     is the form in which the webview framework hands IPC arguments over.
// Values are written (writer.h) with object keys in ascending byte order whatever their order in memory.
//
// ValueReader steps through a Value with the same calls as json::Reader, so that one record table reads
// both text and values (record.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/number.h"
#include "json/reader.h"

namespace velnor::json {

struct Member;

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  Value() noexcept = default;
  Value(std::nullptr_t) noexcept;
  Value(bool b) noexcept;
  Value(int i) noexcept;
  Value(long i) noexcept;
  Value(long long i) noexcept;
  Value(unsigned i) noexcept;
  Value(unsigned long i) noexcept;
  Value(unsigned long long i) noexcept;
  /// A float value; a non-finite one is stored as null, since JSON cannot carry it.
  Value(double d) noexcept;
  Value(Number n) noexcept;
  Value(std::string s) noexcept;
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a) noexcept;
  Value(Object o) noexcept;

  static Value array();
  static Value object();

  Type type() const noexcept { return static_cast<Type>(v_.index()); }
  bool is_null() const noexcept { return type() == Type::Null; }
  bool is_bool() const noexcept { return type() == Type::Bool; }
  bool is_number() const noexcept { return type() == Type::Number; }
  bool is_string() const noexcept { return type() == Type::String; }
  bool is_array() const noexcept { return type() == Type::Array; }
  bool is_object() const noexcept { return type() == Type::Object; }

  // Accessors of the held alternative; calling the wrong one ends the process (a programming error).
  bool as_bool() const { return get<bool>(); }
  const Number& as_number() const { return get<Number>(); }
  const std::string& as_string() const { return get<std::string>(); }
  const Array& as_array() const { return get<Array>(); }
  Array& as_array() { return get<Array>(); }
  const Object& as_object() const { return get<Object>(); }
  Object& as_object() { return get<Object>(); }

  /// The value of the last member named `key` of an object; nullptr when there is none or this is no
  /// object.
  const Value* find(std::string_view key) const noexcept;

  /// Sets `key` of an object (which a null value becomes first), replacing the value of every member of
  /// that name or inserting the member at its place in ascending byte order of the keys.
  Value& set(std::string_view key, Value value);
  /// Appends to an array (which a null value becomes first).
  Value& push_back(Value value);

  friend bool operator==(const Value& a, const Value& b);

 private:
  template <class T>
  const T& get() const {
    if (const T* p = std::get_if<T>(&v_)) return *p;
    bad_access();
  }
  template <class T>
  T& get() {
    if (T* p = std::get_if<T>(&v_)) return *p;
    bad_access();
  }
  [[noreturn]] static void bad_access() noexcept;

  // The index of each alternative is its Type.
  std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> v_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

// Defined here, where Member is complete.
inline Value::Value(std::nullptr_t) noexcept {}
inline Value::Value(bool b) noexcept : v_(b) {}
inline Value::Value(int i) noexcept : v_(Number::from_i64(i)) {}
inline Value::Value(long i) noexcept : v_(Number::from_i64(i)) {}
inline Value::Value(long long i) noexcept : v_(Number::from_i64(i)) {}
inline Value::Value(unsigned i) noexcept : v_(Number::from_u64(i)) {}
inline Value::Value(unsigned long i) noexcept : v_(Number::from_u64(i)) {}
inline Value::Value(unsigned long long i) noexcept : v_(Number::from_u64(i)) {}
inline Value::Value(Number n) noexcept : v_(n) {}
inline Value::Value(std::string s) noexcept : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(Array a) noexcept : v_(std::move(a)) {}
inline Value::Value(Object o) noexcept : v_(std::move(o)) {}
inline Value Value::array() { return Value(Array{}); }
inline Value Value::object() { return Value(Object{}); }

enum class ObjectMode : std::uint8_t { Document, Sorted };

struct ParseOptions {
  /// Arrays and objects that may be open at once. Trees never nest deeper than 1024 levels, whatever
  /// the limit, so that reading them keeps the stack bounded.
  std::size_t max_depth = kValueMaxDepth;
  ObjectMode objects = ObjectMode::Sorted;
};

/// Reads the one value at the reader's position into a tree.
Result<Value, Error> read_value(Reader& reader, ObjectMode objects);

/// Reads a whole text holding one value with only white space around it.
Result<Value, Error> parse(std::string_view text, ParseOptions options = {});

/// Steps through a Value like Reader steps through text. Errors carry no position. The value must outlive
/// the reader.
class ValueReader {
 public:
  explicit ValueReader(const Value& root) noexcept : next_(&root) {}

  Result<Type, Error> peek();
  Result<void, Error> read_null();
  Result<bool, Error> read_bool();
  Result<Number, Error> read_number();
  Result<std::string_view, Error> read_string();
  Result<void, Error> begin_object();
  Result<bool, Error> next_member(std::string_view& key);
  Result<void, Error> begin_array();
  Result<bool, Error> next_element();
  Result<void, Error> skip_value();
  /// The next value itself, whatever its type; it is consumed like a skipped one.
  Result<const Value*, Error> read_any();
  Error error_here(std::string message) const { return Error{std::move(message), 0, 0}; }

  /// The number of elements of the innermost array entered.
  static constexpr bool knows_array_length = true;
  std::size_t array_length() const noexcept;

 private:
  struct Frame {
    const Value* container;
    std::size_t index;
  };
  Result<const Value*, Error> take(Type want, const char* what);

  const Value* next_;  // the value the next read takes; nullptr between members
  std::vector<Frame> stack_;
};

}  // namespace velnor::json
