#pragma once
// The two files of the application data directory that belong to the interface's notifications:
// notif_policy.json, the interface's notification policy written as it hands it over and never read here,
// and pending_notify_open, a conversation id that something outside the program may leave for the
// interface, handed over once and deleted.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/app/app.h"

namespace velnor::desktop {

inline constexpr std::string_view kNotifPolicyFile = "notif_policy.json";
inline constexpr std::string_view kPendingNotifyOpenFile = "pending_notify_open";

/// Replaces notif_policy.json with exactly `text` (JSON or not), creating the data directory first. The
/// error is the folder's or the system's text.
Result<void, std::string> write_notif_policy_cache(platform::App& app, std::string_view text);

/// The conversation id of pending_notify_open, trimmed of white space, or none when it holds nothing but
/// white space. A file that can be read is deleted (a failed delete is ignored); a missing, unreadable or
/// non-UTF-8 file, or no data directory, gives none and is left alone. Never fails.
std::optional<std::string> take_pending_notify_open_body(platform::App& app);

}  // namespace velnor::desktop
