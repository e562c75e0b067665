#pragma once
// The named encoders of the core-backed commands whose answer is not the core's reply as it stands: each
// takes the reply over and writes the interface's view of it (desktop/road/core_road.h).

#include <optional>
#include <string>
#include <vector>

#include "core/events/core_event.h"
#include "core/records/message_page_records.h"
#include "core/records/open_channel_records.h"
#include "core/wire_message.h"
#include "native/commands/reply_records.h"
#include "proto/messages.h"

namespace velnor::desktop {

/// `messages`: the stored messages, in the core's order, as an array of message views ([] for none).
std::string message_list_json(std::vector<WireMessage>&& messages);

/// `message_page`: the page of visible messages as a MessagePageView: {"messages": [message views, oldest
/// first], "marks": [{"edited", "reactions": [{"emoji", "count", "mine"}]}, one per message], "hasMore",
/// "oldestPosition"}; "oldestPosition" is the `before` of the next older page, 0 when there is none.
std::string visible_page_json(VisiblePage&& page);

/// `message_window`: the visible messages around one as a MessageWindowView: {"messages", "marks" (as a
/// page's), "hasMoreBefore", "hasMoreAfter", "oldestPosition"}; "oldestPosition" is the `before` of the
/// page older than the window, 0 when there is none. null when no visible message has the anchor's id.
std::string visible_window_json(std::optional<VisibleWindow>&& window);

/// `search_stored`: one flat object per hit, "conversation" then the message's keys, as `search_open`'s
/// ([] for none).
std::string stored_search_hits_json(std::vector<SearchHit>&& hits);

/// `list_user_presence`: one member per user the entries name, the user id as its key and its
/// PresenceView as its value; a later entry for the same user replaces an earlier one ({} for none).
/// Members are written in ascending byte order of their keys.
std::string user_presence_map_json(std::vector<proto::UserPresence>&& entries);

/// `list_my_devices`: one DeviceInfoView per device, in the server's order, each carrying the list's
/// selfGroupsKnown flag ([] for none).
std::string my_device_list_json(proto::MyDeviceList&& list);

/// `list_workspaces`: the user's workspaces in the server's order and the active workspace's id, unchanged
/// (empty when the server names none), as a WorkspaceList view.
std::string workspace_list_json(velnor::WorkspaceList&& list);

/// `poll`: the event as its UiEvent, unfiltered; null when the core had none.
std::string polled_event_json(std::optional<CoreEvent>&& event);

/// `rekey_progress`: the progress as a RekeyProgressView with its MemberDeviceViews; null for none.
std::string rekey_progress_json(std::optional<commands::RekeyStatus>&& progress);

}  // namespace velnor::desktop
