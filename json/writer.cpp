#include "json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/value.h"

namespace velnor::json {

namespace {

// 0: copy; otherwise the character after the backslash ('u' for \u00xx).
constexpr char escape_of(unsigned char c) noexcept {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case 0x08: return 'b';
    case 0x09: return 't';
    case 0x0A: return 'n';
    case 0x0C: return 'f';
    case 0x0D: return 'r';
    default: return c < 0x20 ? 'u' : 0;
  }
}

struct EscapeTable {
  char e[256];
  constexpr EscapeTable() : e() {
    for (int i = 0; i < 256; ++i) e[i] = escape_of(static_cast<unsigned char>(i));
  }
};
constexpr EscapeTable kEscapes;

// Removes a "+" and leading zeros from the exponent that to_chars writes ("1e+07" becomes "1e7").
void tidy_exponent(std::string& out, std::size_t from) {
  const std::size_t e = out.find('e', from);
  if (e == std::string::npos) return;
  std::size_t digits = e + 1;
  std::string exp_sign;
  if (digits < out.size() && (out[digits] == '+' || out[digits] == '-')) {
    if (out[digits] == '-') exp_sign = "-";
    ++digits;
  }
  std::size_t nz = digits;
  while (nz + 1 < out.size() && out[nz] == '0') ++nz;
  const std::string tail = exp_sign + out.substr(nz);
  out.replace(e + 1, std::string::npos, tail);
}

void write_tree(Writer& w, const Value& v);

void write_object_sorted(Writer& w, const Value::Object& o) {
  w.begin_object();
  bool sorted = true;
  for (std::size_t i = 1; i < o.size() && sorted; ++i) sorted = o[i - 1].key < o[i].key;
  if (sorted) {
    for (const Member& m : o) {
      w.key(m.key);
      write_tree(w, m.value);
    }
  } else {
    std::vector<const Member*> order;
    order.reserve(o.size());
    for (const Member& m : o) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i + 1 < order.size() && order[i + 1]->key == order[i]->key) continue;  // the last one wins
      w.key(order[i]->key);
      write_tree(w, order[i]->value);
    }
  }
  w.end_object();
}

void write_tree(Writer& w, const Value& v) {
  switch (v.type()) {
    case Type::Null: w.null(); return;
    case Type::Bool: w.boolean(v.as_bool()); return;
    case Type::Number: {
      const Number& n = v.as_number();
      switch (n.kind()) {
        case Number::Kind::Unsigned: w.u64(n.raw_u64()); return;
        case Number::Kind::Signed: w.i64(n.raw_i64()); return;
        case Number::Kind::Float: w.f64(n.raw_f64()); return;
      }
      return;
    }
    case Type::String: w.string(v.as_string()); return;
    case Type::Array:
      w.begin_array();
      for (const Value& item : v.as_array()) write_tree(w, item);
      w.end_array();
      return;
    case Type::Object: write_object_sorted(w, v.as_object()); return;
  }
}

}  // namespace

void json_write_str(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char e = kEscapes.e[c];
    if (e == 0) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    if (e == 'u') {
      const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(u, 6);
    } else {
      const char s[2] = {'\\', e};
      out.append(s, 2);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void write_i64(std::string& out, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_f64(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  const double a = std::fabs(v);
  const bool plain = a == 0 || (a >= 1e-5 && a < 1e16);
  const auto r = std::to_chars(buf, buf + sizeof buf, v, plain ? std::chars_format::fixed : std::chars_format::scientific);
  const std::size_t from = out.size();
  out.append(buf, r.ptr);
  if (plain) {
    if (std::memchr(buf, '.', static_cast<std::size_t>(r.ptr - buf)) == nullptr) out += ".0";
  } else {
    tidy_exponent(out, from);
  }
}

void write_value(std::string& out, const Value& v) {
  Writer w(out);
  write_tree(w, v);
}

std::string to_json(const Value& v) {
  std::string out;
  write_value(out, v);
  return out;
}

std::string to_json_pretty(const Value& v) {
  std::string out;
  Writer w(out, Writer::Style::Pretty);
  write_tree(w, v);
  return out;
}

void Writer::newline_indent() {
  out_ += '\n';
  out_.append(counts_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_ += ',';
  if (style_ == Style::Pretty) newline_indent();
}

Writer& Writer::begin_object() {
  before_value();
  out_ += '{';
  counts_.push_back(0);
  return *this;
}

Writer& Writer::end_object() {
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (style_ == Style::Pretty && !empty) newline_indent();
  out_ += '}';
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_ += '[';
  counts_.push_back(0);
  return *this;
}

Writer& Writer::end_array() {
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (style_ == Style::Pretty && !empty) newline_indent();
  out_ += ']';
  return *this;
}

Writer& Writer::key(std::string_view k) {
  before_value();
  json_write_str(out_, k);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
  return *this;
}

Writer& Writer::i64(std::int64_t v) {
  before_value();
  write_i64(out_, v);
  return *this;
}

Writer& Writer::u64(std::uint64_t v) {
  before_value();
  write_u64(out_, v);
  return *this;
}

Writer& Writer::f64(double v) {
  before_value();
  write_f64(out_, v);
  return *this;
}

Writer& Writer::string(std::string_view v) {
  before_value();
  json_write_str(out_, v);
  return *this;
}

Writer& Writer::value(const Value& v) {
  write_tree(*this, v);
  return *this;
}

Writer& Writer::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

}  // namespace velnor::json
