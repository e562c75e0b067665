#pragma once
// A map of texts to texts as one compact JSON object: the stored form of the display names and of the
// scheduled messages' template variables.

#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velnor {

using TextToText = std::map<std::string, std::string>;

/// One member per entry, in ascending key order. Never fails.
std::string text_map_to_json(const TextToText& map);

/// Exactly one object whose values are all strings; a repeated key keeps its later value.
Result<TextToText, std::string> text_map_from_json(std::string_view doc);

}  // namespace velnor
