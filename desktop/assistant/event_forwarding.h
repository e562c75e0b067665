#pragma once
// Handing core events and the user's test event to a running session. The event forwarder offers every
// core event; the ones a prompt rule asks for go out as event turns, at most the user's number per minute
// (a sliding window of 60,000 ms), each recorded in the counters and the activity log. Neither entry
// starts a session. Both hold the assistant state's lock only to decide and queue the turn, and never wait.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/events/core_event.h"
#include "platform/app/app.h"

namespace velnor::desktop {

/// The window of the rate limit.
inline constexpr std::int64_t kRateWindowMs = 60'000;

/// Whether one more event may go at `now` with at most `per_minute` in the window (0: no limit). Stamps
/// older than the window leave `times` (one exactly kRateWindowMs old still counts); an admitted event's
/// stamp joins them. Without a limit `times` is left alone.
bool admit_under_rate_limit(std::deque<std::int64_t>& times, std::uint32_t per_minute, std::int64_t now);

/// Offers `event` to the session at wall-clock time `now_ms`.
void forward_event_at(platform::App& app, const CoreEvent& event, std::int64_t now_ms);

/// The user's hand-written test event, sent for every switched-on rule whatever it asks for, outside the
/// rate limit and the counters. Fails with "the session is not running" or the send's error.
Result<void, std::string> send_test_event(platform::App& app, std::string_view text);

}  // namespace velnor::desktop
