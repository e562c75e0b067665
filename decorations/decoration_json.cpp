/*
 * Turns decorations into compact JSON and back, driven in both directions by one table of each
 * kind's fields. Reading first collects the kind and the other values, since in an object the kind
 * may come last, and only then matches the values to fields, checks their types and builds the
 * decoration. The same template code reads from JSON text and from a parsed value, so both follow
 * the same rules. Failures travel back as error results; those found while matching are plain
 * texts that the reader turns into JSON errors at the end.
 */
#include "decorations/decoration_json.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <variant>

#include "json/writer.h"

namespace velnor {
namespace {

// ---- Field tables ---------------------------------------------------------------------------------------

enum class FieldType : std::uint8_t { Text, U32, TextList };

struct FieldSpec {
  std::string_view key;
  FieldType type = FieldType::Text;
};

/// The fields of one kind in their fixed order (also the order of the array form); the first `required`
/// are required, the others are optional texts that read as empty when absent.
struct KindSpec {
  // Four is the largest field count, that of pixel_map; Slots holds as many, so a wider kind needs
  // both arrays enlarged.
  std::array<FieldSpec, 4> fields{};
  std::size_t count = 0;
  std::size_t required = 0;
};

constexpr FieldSpec text(std::string_view key) { return {key, FieldType::Text}; }

// Indexed by DecorationKind, so the rows must stay in enum order. The two numbers after the fields
// are count and required: label's 2, 1 means that text must be given and color may be missing.
constexpr std::array<KindSpec, kDecorationKindCount> kKindSpecs = {{
    {{text("color")}, 1, 1},                                   // background
    {{text("color"), text("style")}, 2, 2},                    // border
    {{text("style")}, 1, 1},                                   // text_style
    {{text("emoji")}, 1, 1},                                   // flare
    {{text("name")}, 1, 1},                                    // animation
    {{text("name")}, 1, 1},                                    // effect
    {{text("level"), text("title")}, 2, 1},                    // callout
    {{text("text"), text("color")}, 2, 1},                     // label
    {{}, 0, 0},                                                // spoiler
    {{text("term"), text("color")}, 2, 1},                     // highlight
    {{FieldSpec{"width", FieldType::U32}, FieldSpec{"height", FieldType::U32},
      FieldSpec{"palette", FieldType::TextList}, text("pixels")},
     4, 4},                                                    // pixel_map
}};

const KindSpec& spec_of(DecorationKind k) { return kKindSpecs[static_cast<std::size_t>(k)]; }

// ---- Assembling a decoration from the values set aside --------------------------------------------------

/// A member or element value, typed as it was read. Only these three shapes can fill a field; any other
/// JSON value fails the read where it is met.
using FieldValue = std::variant<std::string, std::uint32_t, std::vector<std::string>>;

// Works because FieldType lists its values in the order of FieldValue's alternatives: index 0 is a
// text, 1 a number, 2 a list. Reorder one and the other must follow.
constexpr FieldType type_of(const FieldValue& v) noexcept { return static_cast<FieldType>(v.index()); }

struct SetAside {
  std::string key;  // empty in the array form
  FieldValue value;
};

// Holds one decoration's field values while they are matched. The calls go in order: put for each
// value, missing_field, then build, which relies on the checks of both.
class Slots {
 public:
  explicit Slots(DecorationKind kind) : kind_(kind) {}

  /// Puts `value` in field `index`; an error message when it has the wrong type or was given already.
  std::optional<std::string> put(std::size_t index, FieldValue&& value) {
    const FieldSpec& f = spec_of(kind_).fields[index];
    // Tested before the type, so a repeated key is reported as a duplicate even when its second
    // value also has the wrong type.
    if (slots_[index]) return "duplicate field `" + std::string(f.key) + "`";
    if (type_of(value) != f.type) return "invalid type for field `" + std::string(f.key) + "`";
    slots_[index] = std::move(value);
    return std::nullopt;
  }

  // Required fields come first in the table, so checking the leading slots is enough; absent
  // optional ones are left for str to fill with an empty text.
  std::optional<std::string> missing_field() const {
    const KindSpec& s = spec_of(kind_);
    for (std::size_t i = 0; i < s.required; ++i) {
      if (!slots_[i]) return "missing field `" + std::string(s.fields[i].key) + "`";
    }
    return std::nullopt;
  }

  /// The decoration, once missing_field() found nothing.
  Decoration build() {
    // Slot numbers here are positions in kKindSpecs, so both must change together. Texts and lists
    // are moved out of the slots, so build is good for one call.
    switch (kind_) {
      case DecorationKind::Background: return {Decoration::Background{str(0)}};
      case DecorationKind::Border: return {Decoration::Border{str(0), str(1)}};
      case DecorationKind::TextStyle: return {Decoration::TextStyle{str(0)}};
      case DecorationKind::Flare: return {Decoration::Flare{str(0)}};
      case DecorationKind::Animation: return {Decoration::Animation{str(0)}};
      case DecorationKind::Effect: return {Decoration::Effect{str(0)}};
      case DecorationKind::Callout: return {Decoration::Callout{str(0), str(1)}};
      case DecorationKind::Label: return {Decoration::Label{str(0), str(1)}};
      case DecorationKind::Spoiler: return {Decoration::Spoiler{}};
      case DecorationKind::Highlight: return {Decoration::Highlight{str(0), str(1)}};
      case DecorationKind::PixelMap:
        // The slots are read without a test for absence: pixel_map requires all four, and put has
        // already checked their types.
        return {Decoration::PixelMap{u32(0), u32(1), std::get<std::vector<std::string>>(std::move(*slots_[2])),
                                     str(3)}};
    }
    return {Decoration::Spoiler{}};
  }

 private:
  // After missing_field has passed, an empty slot can only be an optional text, which becomes an
  // empty string, the form Decoration uses for not given.
  std::string str(std::size_t i) { return slots_[i] ? std::get<std::string>(std::move(*slots_[i])) : std::string(); }
  std::uint32_t u32(std::size_t i) const { return std::get<std::uint32_t>(*slots_[i]); }

  DecorationKind kind_;
  std::array<std::optional<FieldValue>, 4> slots_;
};

/// Fills the fields of `kind` from what was set aside: by key in the object form, by position in the
/// array form.
Result<Decoration, std::string> assemble(DecorationKind kind, bool keyed, std::vector<SetAside>& parts) {
  const KindSpec& spec = spec_of(kind);
  Slots slots(kind);
  for (std::size_t n = 0; n < parts.size(); ++n) {
    // spec.count is no valid position, so it serves as the mark for a key not found.
    std::size_t index = spec.count;
    if (keyed) {
      for (std::size_t i = 0; i < spec.count; ++i) {
        if (spec.fields[i].key == parts[n].key) index = i;
      }
      if (index == spec.count) return unexpected(std::string("unknown field"));
    } else {
      // The kind element is not among the parts, so n counts from the first field: in
      // ["label","hi","red"], "hi" is n = 0 and "red" is n = 1, while a fourth element is refused.
      if (n >= spec.count) return unexpected(std::string("too many elements"));
      index = n;
    }
    if (auto err = slots.put(index, std::move(parts[n].value))) return unexpected(std::move(*err));
  }
  // ["border","red"] leaves one part where two are required. Past this test the array form has its
  // required slots filled from 0 upwards, so missing_field can only fail for objects.
  if (!keyed && parts.size() < spec.required) return unexpected(std::string("too few elements"));
  if (auto err = slots.missing_field()) return unexpected(std::move(*err));
  return slots.build();
}

Result<DecorationKind, std::string> kind_of_tag(std::string_view tag) {
  if (const auto k = decoration_kind_from_name(tag)) return *k;
  return unexpected(std::string("unknown decoration kind"));
}

std::optional<std::uint32_t> as_u32(const json::Number& n) {
  const auto v = n.to_u64();
  // The range test comes before the narrowing cast, so 4294967296 is refused instead of wrapping
  // to 0.
  if (!n.is_integer() || !v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// ---- Reading, from text (json::Reader) or from a parsed value (json::ValueReader) -----------------------

template <class Source>
Result<FieldValue, json::Error> read_field_value(Source& r) {
  // The value is judged by its JSON type alone, as the kind may still be unknown; whether it suits
  // the field is decided later in Slots::put.
  auto type = r.peek();
  if (!type) return unexpected(std::move(type).error());
  switch (*type) {
    case json::Type::String: {
      auto s = r.read_string();
      if (!s) return unexpected(std::move(s).error());
      return FieldValue(std::string(*s));
    }
    case json::Type::Number: {
      auto n = r.read_number();
      if (!n) return unexpected(std::move(n).error());
      if (auto v = as_u32(*n)) return FieldValue(*v);
      return unexpected(r.error_here("invalid value: expected an integer from 0 to 4294967295"));
    }
    case json::Type::Array: {
      std::vector<std::string> list;
      if (auto ok = r.begin_array(); !ok) return unexpected(std::move(ok).error());
      for (;;) {
        auto more = r.next_element();
        if (!more) return unexpected(std::move(more).error());
        if (!*more) break;
        auto t = r.peek();
        if (!t) return unexpected(std::move(t).error());
        if (*t != json::Type::String) return unexpected(r.error_here("invalid type: expected a string"));
        auto s = r.read_string();
        if (!s) return unexpected(std::move(s).error());
        list.emplace_back(*s);
      }
      return FieldValue(std::move(list));
    }
    // null lands here too, so an optional field is left out by omitting it, not by giving null.
    default:
      return unexpected(r.error_here("invalid type: expected a string, an integer or a list of strings"));
  }
}

template <class Source>
Result<DecorationKind, json::Error> read_tag(Source& r) {
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != json::Type::String) return unexpected(r.error_here("invalid type: the kind must be a string"));
  auto s = r.read_string();
  if (!s) return unexpected(std::move(s).error());
  auto k = kind_of_tag(*s);
  if (!k) return unexpected(r.error_here(std::move(k).error()));
  return *k;
}

template <class Source>
Result<Decoration, json::Error> read_decoration_from(Source& r) {
  auto type = r.peek();
  if (!type) return unexpected(std::move(type).error());
  std::optional<DecorationKind> kind;
  std::vector<SetAside> parts;
  bool keyed = false;
  if (*type == json::Type::Object) {
    keyed = true;
    if (auto ok = r.begin_object(); !ok) return unexpected(std::move(ok).error());
    std::string_view key;
    for (;;) {
      auto more = r.next_member(key);
      if (!more) return unexpected(std::move(more).error());
      if (!*more) break;
      // The kind may stand anywhere among the members and is never set aside;
      // {"text":"hi","kind":"label"} reads the same as with the kind first.
      if (key == "kind") {
        if (kind) return unexpected(r.error_here("duplicate field `kind`"));
        auto k = read_tag(r);
        if (!k) return unexpected(std::move(k).error());
        kind = *k;
        continue;
      }
      std::string k(key);  // the key's view does not outlive reading the value
      auto v = read_field_value(r);
      if (!v) return unexpected(std::move(v).error());
      parts.push_back({std::move(k), std::move(*v)});
    }
    if (!kind) return unexpected(r.error_here("missing field `kind`"));
  } else if (*type == json::Type::Array) {
    if (auto ok = r.begin_array(); !ok) return unexpected(std::move(ok).error());
    for (;;) {
      auto more = r.next_element();
      if (!more) return unexpected(std::move(more).error());
      if (!*more) break;
      // An unset kind marks the first element, so the tag is taken exactly once and all later
      // elements are field values.
      if (!kind) {
        auto k = read_tag(r);
        if (!k) return unexpected(std::move(k).error());
        kind = *k;
        continue;
      }
      auto v = read_field_value(r);
      if (!v) return unexpected(std::move(v).error());
      parts.push_back({std::string(), std::move(*v)});
    }
    if (!kind) return unexpected(r.error_here("invalid length 0, expected a decoration kind"));
  } else {
    return unexpected(r.error_here("invalid type: expected a decoration object or array"));
  }
  // By now the whole object or array has been read, so an unknown key, for instance, is reported
  // from where the reader then stands, not from the key itself.
  auto d = assemble(*kind, keyed, parts);
  if (!d) return unexpected(r.error_here(std::move(d).error()));
  return std::move(*d);
}

}  // namespace

// ---- Writing --------------------------------------------------------------------------------------------

void write_decoration(const Decoration& d, std::string& out) {
  out += "{\"kind\":";
  json::json_write_str(out, d.kind_name());
  const KindSpec& spec = spec_of(d.kind());
  // The comma needs no first-member test because the kind always precedes it.
  const auto member = [&](std::size_t i) {
    out += ',';
    json::json_write_str(out, spec.fields[i].key);
    out += ':';
  };
  // Pointers must be given in the table's field order, since i picks both the key and the required
  // test. A label with text hi and no color becomes {"kind":"label","text":"hi"}; a required text
  // is written even when empty, as reading would fail without it.
  const auto texts = [&](std::initializer_list<const std::string*> fields) {
    std::size_t i = 0;
    for (const std::string* t : fields) {
      if (i < spec.required || !t->empty()) {
        member(i);
        json::json_write_str(out, *t);
      }
      ++i;
    }
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Spoiler matches no branch and so writes only its kind. A new kind without a branch would
        // do the same with no compile error.
        if constexpr (std::is_same_v<T, Decoration::Background>) texts({&v.color});
        else if constexpr (std::is_same_v<T, Decoration::Border>) texts({&v.color, &v.style});
        else if constexpr (std::is_same_v<T, Decoration::TextStyle>) texts({&v.style});
        else if constexpr (std::is_same_v<T, Decoration::Flare>) texts({&v.emoji});
        else if constexpr (std::is_same_v<T, Decoration::Animation>) texts({&v.name});
        else if constexpr (std::is_same_v<T, Decoration::Effect>) texts({&v.name});
        else if constexpr (std::is_same_v<T, Decoration::Callout>) texts({&v.level, &v.title});
        else if constexpr (std::is_same_v<T, Decoration::Label>) texts({&v.text, &v.color});
        else if constexpr (std::is_same_v<T, Decoration::Highlight>) texts({&v.term, &v.color});
        else if constexpr (std::is_same_v<T, Decoration::PixelMap>) {
          member(0);
          json::write_u64(out, v.width);
          member(1);
          json::write_u64(out, v.height);
          member(2);
          out += '[';
          for (std::size_t i = 0; i < v.palette.size(); ++i) {
            if (i) out += ',';
            json::json_write_str(out, v.palette[i]);
          }
          out += ']';
          member(3);
          json::json_write_str(out, v.pixels);
        }
      },
      d.value);
  out += '}';
}

std::optional<std::string> decorations_to_json(std::span<const Decoration> list) {
  if (list.empty()) return std::nullopt;
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    write_decoration(list[i], out);
  }
  out += ']';
  return out;
}

// ---- Reading --------------------------------------------------------------------------------------------

Result<Decoration, json::Error> read_decoration(json::Reader& reader) { return read_decoration_from(reader); }

Result<Decoration, json::Error> decoration_from_value(const json::Value& value) {
  // The decoration owns its strings, so once returned it does not depend on this local reader or
  // on value.
  json::ValueReader reader(value);
  return read_decoration_from(reader);
}

}  // namespace velnor
