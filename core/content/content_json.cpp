/*
 * Implements the shared steps that bring attachment values into one fixed form, strip input from
 * error texts and locate an event's tag.
 */
#include "core/content/content_json.h"

#include <algorithm>

namespace velnor::content_json {

void sort_objects(json::Value& v) {
  if (v.is_array()) {
    for (auto& item : v.as_array()) sort_objects(item);
    return;
  }
  if (!v.is_object()) return;
  auto& members = v.as_object();
  // Stability matters: equal keys stay in written order, so the last of a group is the last one
  // written. {b:1, a:2, b:3} sorts to a:2, b:1, b:3 and is then compacted to a:2, b:3.
  std::stable_sort(members.begin(), members.end(),
                   [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;  // a later one wins
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.resize(kept);
  for (auto& m : members) sort_objects(m.value);
}

namespace {

// "string \"x\"" -> "string", "integer `7`" -> "integer"; descriptions without a quoted part stay.
std::string_view kind_of(std::string_view found) {
  // npos is the largest value, so min picks whichever quote exists, and substr keeps everything
  // when neither does.
  const std::size_t cut = std::min(found.find(" `"), found.find(" \""));
  return found.substr(0, cut);
}

}  // namespace

json::Error redact(json::Error e) {
  constexpr std::string_view kExpected = ", expected ";
  std::string_view m = e.message;
  for (std::string_view prefix : {std::string_view("invalid type: "), std::string_view("invalid value: ")}) {
    if (m.substr(0, prefix.size()) != prefix) continue;
    // Searches from the end because the quoted input may itself contain ", expected ".
    const std::size_t sep = m.rfind(kExpected);
    if (sep == std::string_view::npos || sep < prefix.size()) break;
    e.message = std::string(prefix) + std::string(kind_of(m.substr(prefix.size(), sep - prefix.size()))) +
                std::string(m.substr(sep));
    return e;
  }
  constexpr std::string_view kVariant = "unknown variant `";
  if (m.substr(0, kVariant.size()) == kVariant) {
    const std::size_t sep = m.rfind("`, expected ");
    if (sep != std::string_view::npos && sep >= kVariant.size() - 1)
      e.message = "unknown variant" + std::string(m.substr(sep + 1));
  }
  return e;
}

const json::Value* find_tag(const json::Value& root, std::string_view key) noexcept {
  if (root.is_array()) {
    const auto& items = root.as_array();
    return items.empty() ? nullptr : &items.front();
  }
  if (!root.is_object()) return nullptr;
  const json::Value* tag = nullptr;
  // Scans past the first match so that a repeated tag is noticed.
  for (const auto& m : root.as_object()) {
    if (m.key != key) continue;
    if (tag != nullptr) return nullptr;
    tag = &m.value;
  }
  return tag;
}

}  // namespace velnor::content_json
