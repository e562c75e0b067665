#pragma once
// The JSON form of decorations. Written as compact objects with "kind" first; read from an object (members
// in any order) or from a positional array whose first element is the kind. Reading is strict (unknown
// kinds, unknown or repeated keys, wrong types and wrong element counts fail) but checks no vocabulary or
// length: that is validate_decoration's job.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "decorations/decoration.h"
#include "json/error.h"
#include "json/reader.h"
#include "json/value.h"

namespace velnor {

/// Appends the compact object form of `d` to `out`: "kind" first, then the fields in their fixed order,
/// empty optional texts left out, no white space.
void write_decoration(const Decoration& d, std::string& out);

/// "[" + the written decorations joined by "," + "]"; nullopt for an empty list.
std::optional<std::string> decorations_to_json(std::span<const Decoration> list);

/// Reads the decoration at the reader's position; on success the reader stands just after it. On failure
/// the reader is spent.
Result<Decoration, json::Error> read_decoration(json::Reader& reader);

/// The same rules applied to an already parsed value.
Result<Decoration, json::Error> decoration_from_value(const json::Value& value);

}  // namespace velnor
