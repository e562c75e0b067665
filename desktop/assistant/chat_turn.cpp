/*
 * Turns what the user typed into one user turn for the agent's session. The input and the state
 * are checked before anything is recorded; then the text goes into the chat, a session is started
 * when none runs, and the turn is queued together with its marker in pending_turns. The state is
 * entered twice, once on each side of the possible suspension, and what was read the first time is
 * not relied on the second time.
 */
#include "desktop/assistant/chat_turn.h"

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/assistant/assistant_announce.h"
#include "desktop/assistant/assistant_state.h"
#include "desktop/assistant/session.h"

namespace velnor::desktop {

std::string build_chat_turn_text(std::string_view text, const std::optional<ChatContext>& context) {
  std::string turn = "Velnor chat:";
  if (context && !context->id.empty()) {
    turn += fmt::format("\n[The user attached the conversation they are looking at: {} (id {}",
                        context->name.empty() ? std::string_view("a conversation") : std::string_view(context->name),
                        context->id);
    if (!context->kind.empty()) turn += fmt::format(", kind {}", context->kind);
    turn += "). Its messages are NOT included here \u2014 read them with a tool if you need them and one is available.]";
  }
  turn += '\n';
  turn += trim(text);
  return turn;
}

boost::asio::awaitable<Result<void, std::string>> send_chat_turn(platform::App& app, shell::CommandRuntime& runtime,
                                                                 std::string text, std::optional<ChatContext> context) {
  const std::string trimmed(trim(text));
  if (trimmed.empty()) co_return unexpected(std::string("nothing to send"));
  auto state = app.state.get<AssistantState>();
  if (!state) co_return unexpected(std::string(kAssistantUnavailable));
  // Both flags are copied out in one call, so they belong to the same moment and nothing of the
  // state is held across the co_await below.
  const std::pair<bool, bool> flags =
      state->with([](const AssistantFields& f) { return std::pair{f.config.is_enabled, f.status.is_running}; });
  const bool enabled = flags.first, running = flags.second;
  if (!enabled) co_return unexpected(std::string("turn the assistant on in Preferences \u2192 Assistant first"));

  // Recorded before the session is started, so the user's words stand in the chat ahead of any
  // error entry that follows.
  chat_now(app, "you", trimmed);
  if (!running) {
    auto started = co_await start_assistant_session(app, runtime);
    if (!started) {
      chat_now(app, "error", "Couldn't start the session", started.error());
      co_return unexpected(std::move(started).error());
    }
  }
  // The session is looked up again here, because it may have ended since the flags were read or
  // while the start was awaited.
  auto sent = state->with([&](AssistantFields& f) -> Result<void, std::string> {
    if (!f.session) return unexpected(std::string(kSessionNotRunning));
    auto r = send_user_turn(*f.session, build_chat_turn_text(trimmed, context));
    if (r) {
      // True marks a chat turn, where forwarded events push false. It is pushed only after the
      // line was queued and within the same call, so the markers keep the order of the queued
      // lines.
      f.pending_turns.push_back(true);
      ++f.status.pending_chat;
    }
    return r;
  });
  if (!sent) {
    chat_now(app, "error", "Couldn't reach the session", sent.error());
    co_return unexpected(std::move(sent).error());
  }
  log_now(app, "chat", "You asked the assistant something");
  emit_assistant_status(app);
  co_return Result<void, std::string>{};
}

}  // namespace velnor::desktop
