/*
 * Passes application events on to the running agent session and accounts for them. An event is
 * checked, built, rate-limited and queued within one call on the state, so the counters, the
 * window of send times and the list of pending turns change together. The log entry is handed back
 * and written after that call has returned. Manual test events take a shorter way that shares the
 * queue and the pending markers but not the limit or the counters.
 */
#include "desktop/assistant/event_forwarding.h"

#include <optional>

#include <fmt/format.h>

#include "base/clock.h"
#include "desktop/assistant/assistant_announce.h"
#include "desktop/assistant/assistant_events.h"
#include "desktop/assistant/assistant_state.h"
#include "desktop/assistant/session.h"
#include "desktop/setup/setup_hooks.h"

namespace velnor::desktop {

namespace {

constexpr std::string_view kAccountPlace = "your account";
constexpr std::string_view kTestEventNote = "A manual test from the user's Preferences panel, not a real Velnor event.";

// Where an event happened, as the log names it.
std::string event_place(const AssistantDirectory& directory, const std::string& conversation) {
  // The name falls back in steps: the directory's name, then the bare conversation id when the
  // name is empty or the id unknown, and the account when there is no id.
  const auto found = directory.conversation_directory.find(conversation);
  if (found != directory.conversation_directory.end() && !found->second.name.empty()) return found->second.name;
  if (!conversation.empty()) return conversation;
  return std::string(kAccountPlace);
}

std::optional<LogEntry> forward_under_lock(AssistantFields& f, const CoreEvent& event, std::int64_t now) {
  if (!f.config.is_enabled || !f.session) return std::nullopt;
  auto built = build_assistant_event(event, f.config, f.directory);
  if (!built) return std::nullopt;
  // The limit is asked only after the event was built, so events that yield nothing to send use up
  // no place in the window. A place once given stays used even if queueing fails below.
  if (!admit_under_rate_limit(f.forward_times, f.config.rate_limit_per_min, now)) {
    ++f.status.dropped;
    return new_log_entry("info", fmt::format("Skipped a {} event \u2014 rate limit reached", built->kind),
                         "Raise \"events per minute\" in Preferences if this is expected.");
  }
  if (auto sent = send_user_turn(*f.session, format_event_turn(built->body)); !sent)
    return new_log_entry("error", "Could not forward event", sent.error());
  ++f.status.forwarded;
  // False marks a turn that did not come from the chat. It is pushed only for a queued line, so a
  // failed send leaves no marker waiting for a reply.
  f.pending_turns.push_back(false);
  return new_log_entry("event",
                       fmt::format("{} \u2192 {} ({})", built->kind, event_place(f.directory, built->conversation),
                                   fmt::join(built->instructions, ", ")),
                       "");
}

}  // namespace

bool admit_under_rate_limit(std::deque<std::int64_t>& times, std::uint32_t per_minute, std::int64_t now) {
  // Zero means no limit, and the times are then neither trimmed nor extended.
  if (per_minute == 0) return true;
  while (!times.empty() && now - times.front() > kRateWindowMs) times.pop_front();
  // A refused event is not recorded, so a steady flood does not extend its own wait. With a limit
  // of 2 and two times in the window, a third event is refused until the older one is more than
  // kRateWindowMs old.
  if (times.size() >= per_minute) return false;
  times.push_back(now);
  return true;
}

void forward_event_at(platform::App& app, const CoreEvent& event, std::int64_t now_ms) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  auto entry = state->with([&](AssistantFields& f) { return forward_under_lock(f, event, now_ms); });
  if (entry) push_assistant_log(app, std::move(*entry));
}

void forward_event_to_assistant(platform::App& app, const CoreEvent& event) {
  forward_event_at(app, event, ms_since_epoch(std::chrono::system_clock::now()));
}

Result<void, std::string> send_test_event(platform::App& app, std::string_view text) {
  auto state = app.state.get<AssistantState>();
  if (!state) return unexpected(std::string(kAssistantUnavailable));
  auto sent = state->with([&](AssistantFields& f) -> Result<void, std::string> {
    // Only a running session is required here: neither is_enabled nor the rate limit is consulted,
    // so a test can be sent when ordinary events would be skipped.
    if (!f.session) return unexpected(std::string(kSessionNotRunning));
    json::Value body = json::Value::object();
    body.set("kind", "test");
    body.set("at", ms_since_epoch(std::chrono::system_clock::now()));
    body.set("isTest", true);
    body.set("note", kTestEventNote);
    body.set("text", std::string(text));
    json::Value instructions = json::Value::array();
    // Only the names of the enabled sections go into the body; their prompts are not sent with it.
    for (const auto& [name, prompt] : enabled_rule_sections(f.config)) instructions.push_back(name);
    body.set("instructions", std::move(instructions));
    json::Value you = json::Value::object();
    you.set("user", f.directory.self_user_id);
    body.set("you", std::move(you));
    auto r = send_user_turn(*f.session, format_event_turn(body));
    if (r) f.pending_turns.push_back(false);
    return r;
  });
  if (!sent) return sent;
  log_now(app, "event", "test \u2192 your account");
  return {};
}

}  // namespace velnor::desktop
