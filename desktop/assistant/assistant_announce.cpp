/*
 * Appends a record to the assistant's log or chat and emits one event that carries the record with
 * the status which that same append returned. The two push functions look up the state, turn the
 * record into JSON, append it and pass both to announce_assistant; log_now and chat_now build the
 * record first, and emit_assistant_status sends the status without a record.
 */
#include "desktop/assistant/assistant_announce.h"

#include <string>
#include <utility>

#include "desktop/assistant/assistant_state.h"
#include "json/value.h"
#include "json/writer.h"
#include "platform/events/event_sink.h"

namespace velnor::desktop {

namespace {

// A record as a JSON value, so that it is written with its keys in ascending order.
template <class T>
json::Value assistant_record_value(const T& record) {
  // Writes the record to text and parses that text again; if the parse fails, a default
  // json::Value takes the record's place and the event is still sent.
  auto value = json::parse(json::to_text(record));
  return value ? std::move(*value) : json::Value();
}

void announce_assistant(platform::App& app, std::string_view kind, std::string_view member, json::Value item,
              const Status& status) {
  json::Value payload = json::Value::object();
  payload.set("kind", kind);
  // With an empty member the item is dropped and the payload holds only kind and status, which
  // emit_assistant_status relies on.
  if (!member.empty()) payload.set(member, std::move(item));
  payload.set("status", assistant_record_value(status));
  (void)app.events.emit(kAssistantEventName, json::to_json(payload));
}

}  // namespace

void push_assistant_log(platform::App& app, LogEntry entry) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  // The JSON is made before the append, because the append moves the entry away.
  json::Value item = assistant_record_value(entry);
  const Status status = state->append_log(std::move(entry));
  announce_assistant(app, "log", "entry", std::move(item), status);
}

void push_assistant_chat(platform::App& app, ChatMessage message) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  json::Value item = assistant_record_value(message);
  const Status status = state->append_chat(std::move(message));
  announce_assistant(app, "chat", "message", std::move(item), status);
}

void emit_assistant_status(platform::App& app) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  const Status status = state->with([](const AssistantFields& f) { return f.status; });
  announce_assistant(app, "status", "", json::Value(), status);
}

void log_now(platform::App& app, std::string_view kind, std::string_view summary, std::string_view detail) {
  push_assistant_log(app, new_log_entry(kind, summary, detail));
}

void chat_now(platform::App& app, std::string_view role, std::string_view text, std::string_view detail) {
  push_assistant_chat(app, new_chat_message(role, text, detail));
}

}  // namespace velnor::desktop
