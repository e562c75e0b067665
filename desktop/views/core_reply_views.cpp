/*
 * Turns replies of the core into the JSON text the interface reads. Each encoder takes its reply
 * by rvalue reference, moves strings and lists into a view record and hands that to a shared
 * writer, so a caller must not read the reply again afterwards. Message lists pass through
 * to_message_views, which keeps their order.
 */
#include "desktop/views/core_reply_views.h"

#include <map>
#include <utility>

#include "desktop/views/message_view.h"
#include "desktop/views/ui_event.h"
#include "desktop/views/view_records.h"
#include "desktop/views/workspace_views.h"

namespace velnor::desktop {

std::string message_list_json(std::vector<WireMessage>&& messages) {
  return message_view_list_json(to_message_views(std::move(messages)));
}

std::string visible_page_json(VisiblePage&& page) {
  // With has_more true and an oldest position of 42 this is 42; with has_more false it is 0,
  // whatever position the core reported.
  const std::uint64_t next = page.has_more ? page.oldest_position : 0;
  return record_result(MessagePageView{MessageList{to_message_views(std::move(page.messages))}, std::move(page.marks),
                                       page.has_more, next});
}

std::string visible_window_json(std::optional<VisibleWindow>&& window) {
  if (!window) return "null";
  // Only the older side counts: a window with has_more_before false and has_more_after true still
  // gives 0.
  const std::uint64_t next = window->has_more_before ? window->oldest_position : 0;
  return record_result(MessageWindowView{MessageList{to_message_views(std::move(window->messages))},
                                         std::move(window->marks), window->has_more_before, window->has_more_after,
                                         next});
}

std::string stored_search_hits_json(std::vector<SearchHit>&& hits) {
  std::vector<OpenSearchHit> views;
  views.reserve(hits.size());
  for (SearchHit& h : hits) views.push_back(OpenSearchHit{std::move(h.conversation), std::move(h.message)});
  return open_search_hit_list_json(views);
}

std::string user_presence_map_json(std::vector<proto::UserPresence>&& entries) {
  std::map<std::string, PresenceView> by_user;
  // Entries for u1, u2 and u1 again leave two members, u1 with the state and snoozed flag of the
  // third entry. The ordered map is what sorts the keys.
  for (auto& e : entries) by_user.insert_or_assign(std::move(e.user), PresenceView{std::move(e.state), e.snoozed});
  return record_result(std::move(by_user));
}

std::string my_device_list_json(proto::MyDeviceList&& list) {
  std::vector<DeviceInfoView> views;
  views.reserve(list.devices.size());
  for (proto::DeviceInfo& d : list.devices) {
    // The initialisers are matched to the view's fields by position, so two flags in the wrong
    // order would still compile. self_groups_known belongs to the list and is repeated in each
    // view; an empty list therefore does not report it.
    views.push_back(DeviceInfoView{std::move(d.device_id), std::move(d.name), d.current, d.last_seen_ms, d.online,
                                   d.approved, std::move(d.platform), std::move(d.self_group), d.self_group_size,
                                   list.self_groups_known});
  }
  return record_result(std::move(views));
}

std::string workspace_list_json(velnor::WorkspaceList&& list) { return record_result(workspace_list_view(std::move(list))); }

std::string polled_event_json(std::optional<CoreEvent>&& event) {
  if (!event) return ui_event_json(std::nullopt);
  return ui_event_json(to_ui_event(std::move(*event)));
}

std::string rekey_progress_json(std::optional<commands::RekeyStatus>&& progress) {
  if (!progress) return "null";
  // pending_self_devices is moved over whole, while pending_devices starts empty because its
  // elements have to be converted one by one below.
  RekeyProgressView view{progress->rekeyed, progress->total, std::move(progress->pending_self_devices), {}};
  view.pending_devices.reserve(progress->pending_devices.size());
  for (auto& d : progress->pending_devices) {
    view.pending_devices.push_back(
        MemberDeviceView{std::move(d.device_id), std::move(d.user_id), d.is_attested, d.is_self, d.last_seen_ms, d.is_online});
  }
  return record_result(std::move(view));
}

}  // namespace velnor::desktop
