#pragma once
// UiEvent: how the interface learns of a live change, as the payload of "velnor://event" and the answer of
// `poll`. Each core event becomes the UiEvent of the same kind, moved across field by field; the record is
// written as one compact JSON object whose "kind" comes first, then every key of the kind in its order,
// absent values as null. UiEvents are only written.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/events/core_event.h"
#include "desktop/views/view_records.h"

namespace velnor::desktop {

struct UiEvent {
  /// The organisation settings, nested as their view record under "settings".
  struct OrgSettings {
    OrgSettingsView settings;
  };
  /// Local data changed outside the event stream ("drafts", "conversations" or "bookmarks"); never made
  /// from a core event.
  struct LocalState {
    std::string scope;
  };

  // The kinds in the interface's order, which is not the core's: conversion goes by type, never by index.
  using Value = std::variant<CoreEvent::Message, CoreEvent::Approval, CoreEvent::Settings, CoreEvent::Membership,
                             CoreEvent::Decorations, CoreEvent::Typing, CoreEvent::PluginSignal, CoreEvent::ReadReceipt,
                             CoreEvent::Delivered, CoreEvent::Sent, CoreEvent::Approved, CoreEvent::ApprovalResolved,
                             CoreEvent::History, CoreEvent::Scheduled, CoreEvent::Deleted, CoreEvent::ReadCursor,
                             CoreEvent::ConversationArchived, CoreEvent::Trust, OrgSettings,
                             CoreEvent::WorkspaceMembership, CoreEvent::TrustDoc, CoreEvent::NotDelivered, LocalState>;

  Value value;
};

/// The UiEvent of the same kind, its texts moved, nothing computed. Cannot fail.
UiEvent to_ui_event(CoreEvent event);

/// The organisation settings as the interface shows them.
OrgSettingsView org_settings_view(OrgSettingsEntry&& entry);

/// The "kind" text of the event ("message", "read_receipt", "localState", ...).
std::string_view ui_event_kind(const UiEvent& event) noexcept;

/// Appends the event as one JSON object.
void ui_event_serialize(const UiEvent& event, std::string& out);

/// The event's JSON text; null when there is no event (a poll with nothing pending).
std::string ui_event_json(const std::optional<UiEvent>& event);

}  // namespace velnor::desktop
