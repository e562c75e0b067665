#pragma once
// The display-name map (user id to display name) and its JSON document, one compact object.

#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velnor {

using DisplayNames = std::map<std::string, std::string>;

/// One member per entry, in ascending key order. Never fails.
std::string display_names_to_json(const DisplayNames& names);

/// Exactly one object whose values are all strings; a repeated key keeps its later value.
Result<DisplayNames, std::string> display_names_from_json(std::string_view doc);

}  // namespace velnor
