/*
 * Converts the display-name map to JSON and back by delegating both directions to the shared
 * text-map functions.
 */
#include "core/records/display_names.h"

#include "core/records/text_map_json.h"

namespace velnor {

std::string display_names_to_json(const DisplayNames& names) { return text_map_to_json(names); }

Result<DisplayNames, std::string> display_names_from_json(std::string_view doc) { return text_map_from_json(doc); }

}  // namespace velnor
