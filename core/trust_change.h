#pragma once
// Trust-change records for the interface, the mention flag of an inbound message, and the notification
// decision the interface asks for.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings/notification_rules.h"
#include "core/state/core_state.h"

namespace velnor {

/// Queues {conversation, user, device, action, now} at the back of the trust-change queue. Never fails.
void record_trust_change(CoreState& state, std::string conversation, std::string user, std::string device,
                         std::string action);

/// Whether `text` mentions the signed-in user: never before the user is known; broadcast words count
/// everywhere except in one-to-one conversations ("dm:" and "udm:").
bool notify_decision(const CoreState& state, std::string_view conv, std::string_view text);

/// The settings' notification rules for a message, now, in the user's local week minute; one consistent
/// settings document is read under its lock.
NotificationDecision core_evaluate_notification(const CoreState& state, std::string_view conv,
                                                std::string_view workspace, bool is_mention,
                                                std::uint16_t local_week_minute);

}  // namespace velnor
