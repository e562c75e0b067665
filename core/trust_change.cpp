/*
 * Feeds values held in the core state (clock, signed-in user, display name, settings) to the
 * trust-change queue, the mention matcher and the notification rules, which do the actual
 * deciding.
 */
#include "core/trust_change.h"

#include "core/mentions.h"

namespace velnor {

void record_trust_change(CoreState& state, std::string conversation, std::string user, std::string device,
                         std::string action) {
  TrustChange record{std::move(conversation), std::move(user), std::move(device), std::move(action),
                     static_cast<std::int64_t>(core_now_ms(state))};
  state.trust_change_queue.push(std::move(record));
}

bool notify_decision(const CoreState& state, std::string_view conv, std::string_view text) {
  const std::string self_user = state.self_user_id.get();
  if (self_user.empty()) return false;
  // The name is copied out inside the callback, so no reference into the map outlives it. A user
  // without an entry gets an empty name and the check goes on.
  const std::string display_name = state.display_names.with([&](const DisplayNames& names) {
    auto it = names.find(self_user);
    return it == names.end() ? std::string() : it->second;
  });
  // For "dm:x" this is true, so the last argument below is false and broadcast words do not count.
  const bool one_to_one = conv.starts_with("dm:") || conv.starts_with("udm:");
  return is_mentioned(text, self_user, display_name, !one_to_one);
}

NotificationDecision core_evaluate_notification(const CoreState& state, std::string_view conv,
                                                std::string_view workspace, bool is_mention,
                                                std::uint16_t local_week_minute) {
  // Picks the overload taking settings and a time, so this does not call itself.
  return core_evaluate_notification(state.user_settings, conv, workspace, is_mention,
                                    static_cast<std::int64_t>(core_now_ms(state)), local_week_minute);
}

}  // namespace velnor
