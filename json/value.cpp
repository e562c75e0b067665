/*
 * Implements the in-memory JSON tree: building it from a Reader, finding and changing members, and
 * walking it again through ValueReader. parse and read_value share the recursive read_tree, which
 * hands the first error straight up. ValueReader offers pull calls over a finished tree, with
 * next_ as the value waiting to be read and a stack of frames for the open containers. Where a key
 * is repeated, the last member wins both in sorting and in lookup.
 */
#include "json/value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velnor::json {

namespace {
// Trees are read by recursion, one call per level; no tree nests deeper than this, whatever the limit
// of the reader, so that the stack stays bounded.
constexpr std::size_t kTreeDepthCeiling = 1024;

// Strictly ascending also means that no key is repeated, so sort_members can leave such an object
// alone.
bool strictly_sorted(const Value::Object& o) noexcept {
  for (std::size_t i = 1; i < o.size(); ++i)
    if (!(o[i - 1].key < o[i].key)) return false;
  return true;
}

// Ascending byte order of the keys; of members with one key only the last stays.
void sort_members(Value::Object& o) {
  if (strictly_sorted(o)) return;
  // The sort must be stable, so that the last of a run of equal keys is the last one in the
  // document. b:1, a:2, b:3 becomes a:2, b:1, b:3; the loop drops b:1 and moves b:3 into slot 1,
  // and two members remain.
  std::stable_sort(o.begin(), o.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
  std::size_t w = 0;
  for (std::size_t i = 0; i < o.size(); ++i) {
    if (i + 1 < o.size() && o[i + 1].key == o[i].key) continue;
    if (w != i) o[w] = std::move(o[i]);
    ++w;
  }
  o.resize(w);
}

// `levels` is how many more containers this tree may open, besides the reader's own limit.
Result<Value, Error> read_tree(Reader& r, ObjectMode mode, std::size_t levels) {
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  switch (*t) {
    case Type::Null: {
      auto v = r.read_null();
      if (!v) return unexpected(std::move(v).error());
      return Value();
    }
    case Type::Bool: {
      auto v = r.read_bool();
      if (!v) return unexpected(std::move(v).error());
      return Value(*v);
    }
    case Type::Number: {
      // A well-formed number beyond the range of a double comes back empty here and becomes null;
      // a malformed one still fails.
      if (r.passes_numbers_beyond_range()) {
        auto v = r.read_any_number();
        if (!v) return unexpected(std::move(v).error());
        return *v ? Value(**v) : Value();
      }
      auto v = r.read_number();
      if (!v) return unexpected(std::move(v).error());
      return Value(*v);
    }
    case Type::String: {
      auto v = r.read_string();
      if (!v) return unexpected(std::move(v).error());
      return Value(std::string(*v));
    }
    case Type::Array: {
      // Bounds the recursion even where the reader's own limit is higher, as it may be through
      // read_value.
      if (levels == 0) return unexpected(r.error_here("nesting too deep"));
      if (auto b = r.begin_array(); !b) return unexpected(std::move(b).error());
      Value::Array items;
      for (;;) {
        auto more = r.next_element();
        if (!more) return unexpected(std::move(more).error());
        if (!*more) break;
        auto item = read_tree(r, mode, levels - 1);
        if (!item) return item;
        items.push_back(std::move(*item));
      }
      return Value(std::move(items));
    }
    case Type::Object: {
      if (levels == 0) return unexpected(r.error_here("nesting too deep"));
      if (auto b = r.begin_object(); !b) return unexpected(std::move(b).error());
      Value::Object members;
      for (;;) {
        std::string_view key;
        auto more = r.next_member(key);
        if (!more) return unexpected(std::move(more).error());
        if (!*more) break;
        // key is only a view from the reader, so the name is copied before the recursive call
        // moves the reader on.
        std::string k(key);
        auto item = read_tree(r, mode, levels - 1);
        if (!item) return item;
        members.push_back(Member{std::move(k), std::move(*item)});
      }
      if (mode == ObjectMode::Sorted) sort_members(members);
      return Value(std::move(members));
    }
  }
  return Value();
}

}  // namespace

Value::Value(double d) noexcept {
  if (std::isfinite(d)) v_ = Number::from_f64(d);
}

void Value::bad_access() noexcept {
  std::fprintf(stderr, "fatal: json::Value accessed as a type it does not hold\n");
  std::abort();
}

// Searches from the end, so of repeated keys it finds the one that sorting would keep. The pointer
// refers into this object, and a later set can invalidate it.
const Value* Value::find(std::string_view key) const noexcept {
  const auto* o = std::get_if<Object>(&v_);
  if (o == nullptr) return nullptr;
  for (auto it = o->rbegin(); it != o->rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

// Only a null is turned into an object. If the key is repeated, its first occurrence takes the new
// value and the later ones are erased.
Value& Value::set(std::string_view key, Value value) {
  if (is_null()) v_ = Object{};
  Object& o = get<Object>();
  auto same = [&](const Member& m) { return m.key == key; };
  auto it = std::find_if(o.begin(), o.end(), same);
  if (it != o.end()) {
    it->value = std::move(value);
    o.erase(std::remove_if(std::next(it), o.end(), same), o.end());
    return *this;
  }
  // Inserting before the first greater key keeps a sorted object sorted; it does not bring one in
  // document order into order.
  auto at = std::find_if(o.begin(), o.end(), [&](const Member& m) { return std::string_view(m.key) > key; });
  o.insert(at, Member{std::string(key), std::move(value)});
  return *this;
}

Value& Value::push_back(Value value) {
  if (is_null()) v_ = Array{};
  get<Array>().push_back(std::move(value));
  return *this;
}

// Member order counts, so an object in document order can differ from the same members sorted.
bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

// Reads one value and leaves the reader after it. Unlike parse it does not call finish, so more
// input may follow.
Result<Value, Error> read_value(Reader& reader, ObjectMode objects) {
  return read_tree(reader, objects, kTreeDepthCeiling);
}

Result<Value, Error> parse(std::string_view text, ParseOptions options) {
  // A larger max_depth is cut to the ceiling: with 100000 requested, the 1025th open container is
  // refused.
  Reader reader(text, std::min(options.max_depth, kTreeDepthCeiling));
  auto v = read_tree(reader, options.objects, kTreeDepthCeiling);
  if (!v) return v;
  if (auto end = reader.finish(); !end) return unexpected(std::move(end).error());
  return v;
}

// A mismatch leaves next_ in place, so the value can still be read as its real type. Success
// clears it, so a second read without a step in between fails.
Result<const Value*, Error> ValueReader::take(Type want, const char* what) {
  if (next_ == nullptr || next_->type() != want) return unexpected(error_here(std::string("expected ") + what));
  const Value* v = next_;
  next_ = nullptr;
  return v;
}

Result<Type, Error> ValueReader::peek() {
  if (next_ == nullptr) return unexpected(error_here("no value to read"));
  return next_->type();
}

Result<void, Error> ValueReader::read_null() {
  auto v = take(Type::Null, "null");
  if (!v) return unexpected(std::move(v).error());
  return {};
}

Result<bool, Error> ValueReader::read_bool() {
  auto v = take(Type::Bool, "a boolean");
  if (!v) return unexpected(std::move(v).error());
  return (*v)->as_bool();
}

Result<Number, Error> ValueReader::read_number() {
  auto v = take(Type::Number, "a number");
  if (!v) return unexpected(std::move(v).error());
  return (*v)->as_number();
}

Result<std::string_view, Error> ValueReader::read_string() {
  auto v = take(Type::String, "a string");
  if (!v) return unexpected(std::move(v).error());
  return std::string_view((*v)->as_string());
}

Result<void, Error> ValueReader::begin_object() {
  auto v = take(Type::Object, "an object");
  if (!v) return unexpected(std::move(v).error());
  stack_.push_back(Frame{*v, 0});
  return {};
}

Result<bool, Error> ValueReader::next_member(std::string_view& key) {
  if (stack_.empty() || !stack_.back().container->is_object()) return unexpected(error_here("not in an object"));
  Frame& f = stack_.back();
  const auto& members = f.container->as_object();
  // At the end the frame is popped, and the next step acts on the enclosing container. Clearing
  // next_ also drops a last value that was never read.
  if (f.index >= members.size()) {
    stack_.pop_back();
    next_ = nullptr;
    return false;
  }
  key = members[f.index].key;
  next_ = &members[f.index].value;
  ++f.index;
  return true;
}

Result<void, Error> ValueReader::begin_array() {
  auto v = take(Type::Array, "an array");
  if (!v) return unexpected(std::move(v).error());
  stack_.push_back(Frame{*v, 0});
  return {};
}

Result<bool, Error> ValueReader::next_element() {
  if (stack_.empty() || !stack_.back().container->is_array()) return unexpected(error_here("not in an array"));
  Frame& f = stack_.back();
  const auto& items = f.container->as_array();
  if (f.index >= items.size()) {
    stack_.pop_back();
    next_ = nullptr;
    return false;
  }
  next_ = &items[f.index];
  ++f.index;
  return true;
}

// A subtree hangs on one pointer, so skipping it takes one step and opens no frame.
Result<void, Error> ValueReader::skip_value() {
  auto v = read_any();
  if (!v) return unexpected(std::move(v).error());
  return {};
}

Result<const Value*, Error> ValueReader::read_any() {
  if (next_ == nullptr) return unexpected(error_here("no value to read"));
  const Value* v = next_;
  next_ = nullptr;
  return v;
}

// Gives the full length of the innermost open array, not what remains of it. 0 can mean an empty
// array or that the innermost container is not an array.
std::size_t ValueReader::array_length() const noexcept {
  if (stack_.empty() || !stack_.back().container->is_array()) return 0;
  return stack_.back().container->as_array().size();
}

}  // namespace velnor::json
