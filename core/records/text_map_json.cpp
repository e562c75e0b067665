/*
 * Leans on the json layer for both directions; reading gives up at the first error, in the map or
 * after it, and passes on its text alone.
 */
#include "core/records/text_map_json.h"

#include "json/record.h"

namespace velnor {

std::string text_map_to_json(const TextToText& map) { return json::to_text(map); }

Result<TextToText, std::string> text_map_from_json(std::string_view doc) {
  json::Reader r(doc, json::kRecordMaxDepth);
  TextToText map;
  if (auto m = json::read_map(r, map, json::Duplicates::LaterWins); !m) return unexpected(m.error().text());
  if (auto e = r.finish(); !e) return unexpected(e.error().text());
  return map;
}

}  // namespace velnor
