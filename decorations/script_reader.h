#pragma once
// The strict reader of a decoration script text. Records (Script, Rule, When) are read from an object
// (keys exact, any order, unknown or repeated keys fail) or from a positional array in field order; the
// decorations of `apply` are read with read_decoration, and one that fails fails the whole text.

#include <string_view>

#include "base/result.h"
#include "decorations/script.h"
#include "json/error.h"

namespace velnor {

/// The script held by `text`: one value, with only space, tab, line feed and carriage return around it,
/// arrays and objects nested at most json::kRecordMaxDepth deep. No size limit of its own: callers bound the
/// text first (validate_decoration_script does).
Result<Script, json::Error> parse_decoration_script(std::string_view text);

}  // namespace velnor
