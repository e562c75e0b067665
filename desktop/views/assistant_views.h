#pragma once
// The assistant's side of the interface records: the panel the command `assistant_state` answers with,
// and the conversation directory that `sync_conversations` hands to the assistant.
// These live with the view records because both are made from what the interface reads and syncs;
// desktop/assistant/ knows nothing of view types.

#include <string>
#include <string_view>
#include <vector>

#include "desktop/assistant/assistant_records.h"
#include "desktop/assistant/assistant_state.h"
#include "desktop/assistant/event_kinds.h"
#include "desktop/settings/settings_json.h"
#include "json/record.h"

namespace velnor::desktop {

struct ConvMetaView;

/// Everything the assistant panel shows, copied out of the state. Written with the keys config, status,
/// log, chat and kinds (the event-kind catalog), in this order.
struct AssistantPanel {
  AssistantConfig config;
  Status status;
  std::vector<LogEntry> log;      // oldest first
  std::vector<ChatMessage> chat;  // oldest first
};

/// The config, status, log and chat of `state`, copied in one locked step.
AssistantPanel copy_assistant_panel(const AssistantState& state);

/// The JSON text of `panel` (the result of `assistant_state`). Writing cannot fail.
std::string assistant_panel_serialize(const AssistantPanel& panel);

/// Replaces the state's signed-in user id and conversation directory with `self_user_id` and a map from
/// each conversation's id to its name and kind; of two conversations with one id the later one counts.
/// A null `state` (no assistant on this run) is left alone. The new directory is built before the lock
/// is taken and the old one is freed after it is released.
void update_assistant_directory(AssistantState* state, std::string_view self_user_id,
                                const std::vector<ConvMetaView>& conversations);

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::AssistantPanel> {
  using T = velnor::desktop::AssistantPanel;
  static constexpr std::string_view expecting = "struct AssistantPanel";
  static constexpr Field<T> fields[] = {
      field<&T::config>("config"),
      field<&T::status>("status"),
      field<&T::log>("log"),
      field<&T::chat>("chat"),
      Field<T>{"kinds", false, nullptr, nullptr, +[](Writer& w, const T&) { serialize_event_kind(w); }},
  };
};
