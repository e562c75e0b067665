#include "core/records/display_names.h"

#include "json/record.h"

namespace velnor {

std::string display_names_to_json(const DisplayNames& names) { return json::to_text(names); }

Result<DisplayNames, std::string> display_names_from_json(std::string_view doc) {
  json::Reader r(doc, json::kRecordMaxDepth);
  DisplayNames names;
  if (auto m = json::read_map(r, names, json::Duplicates::LaterWins); !m) return unexpected(m.error().text());
  if (auto e = r.finish(); !e) return unexpected(e.error().text());
  return names;
}

}  // namespace velnor
