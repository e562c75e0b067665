/*
 * Classifies messages by which of their fields are set, and picks devices by approval and
 * platform. Being listed and being an event are separate questions, and is_visible_message
 * combines them: a deletion record is listed, yet it is an event, so it is not visible.
 */
#include "core/message_filters.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/content/artifact_event.h"
#include "core/content/note_event.h"
#include "core/content/poll_event.h"
#include "decorations/text_match.h"

namespace velnor {

namespace {
// System entries shown in the list; every other system text (pins, renames, mode changes, ...) is not.
constexpr std::array<std::string_view, 11> kListedSystemActions = {
    "left",         "added",       "joined",       "removed",        "merged_in",         "merged_out",
    "rerouted_in", "rerouted_out", "consolidated", "focus_released", "owner_transferred",
};
constexpr std::string_view kUnsecuredWebPlatform = "web-unsecured";
}  // namespace

bool is_listed_message(const WireMessage& m) {
  if (!m.body.empty() || m.attachment || m.meeting || m.link_preview || m.react_target || m.edit_target ||
      m.delete_target || m.expire_timer_ms) {
    return true;
  }
  // A payload that does not parse falls through to the later tests: a record holding nothing but
  // an unreadable poll ends at false.
  if (m.poll && parse_poll_event(*m.poll)) return true;
  if (m.note && parse_note_event(*m.note)) return true;
  if (m.artifact && parse_artifact_event(*m.artifact)) return true;
  // Only system entries without a body or other listed content get this far; one with a body was
  // accepted above whatever its action.
  if (m.system_action) {
    return std::find(kListedSystemActions.begin(), kListedSystemActions.end(), *m.system_action) !=
           kListedSystemActions.end();
  }
  return false;
}

bool is_event_record(const WireMessage& m) {
  return m.react_target || m.edit_target || m.delete_target || m.system_action || m.expire_timer_ms;
}

bool is_visible_message(const WireMessage& m) { return !is_event_record(m) && is_listed_message(m); }

std::string search_text(std::string_view body) {
  std::optional<std::string> lower = unicode_lower(body);
  return lower ? std::move(*lower) : std::string(body);
}

// The result refers into `devices`, so the caller must keep that storage alive and unmoved while
// using it.
std::vector<std::reference_wrapper<const proto::DeviceInfo>> approved_secure_devices(
    std::span<const proto::DeviceInfo> devices) {
  std::vector<std::reference_wrapper<const proto::DeviceInfo>> out;
  for (const auto& d : devices) {
    if (d.approved && d.platform != kUnsecuredWebPlatform) out.emplace_back(d);
  }
  return out;
}

}  // namespace velnor
