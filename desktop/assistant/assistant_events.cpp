/*
 * Decides whether a core event is offered to the agent and builds the JSON for it.
 * build_assistant_event classifies the event, drops it when its kind is not in the kind table,
 * when it is the user's own action or when no rule matches, and only then builds a body.
 * Classification and body building visit the same variant separately and are joined only by the
 * kind string, so a new kind needs a branch in both and an entry that find_event_kind returns. The
 * body grows inside one EventBodyBuilder; content is withheld after it is filled and before the
 * common members are added.
 */
#include "desktop/assistant/assistant_events.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "base/text.h"
#include "desktop/assistant/event_kinds.h"
#include "json/writer.h"

namespace velnor::desktop {

namespace {

using json::Value;

Value event_text_or_null(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// A JSON text kept in a message (a reroute or focus notice) as a document; anything unreadable counts as
// an empty one.
Value event_notice_document(const std::optional<std::string>& text) {
  if (!text) return Value::object();
  auto parsed = json::parse(*text);
  return parsed ? std::move(*parsed) : Value::object();
}

// A missing key and a value of another type both give null, so the agent sees either text or null
// under these members.
Value event_notice_text(const Value& doc, std::string_view key) {
  const Value* v = doc.find(key);
  return v != nullptr && v->is_string() ? *v : Value();
}

// Follows the same rule for counts: a missing key, a value that is no number and a number that
// to_u64 cannot give all become null, not 0.
Value event_notice_count(const Value& doc, std::string_view key) {
  const Value* v = doc.find(key);
  if (v == nullptr || !v->is_number()) return Value();
  const auto n = v->as_number().to_u64();
  return n ? Value(*n) : Value();
}

// What an event needs of the signed-in user and the conversation directory.
struct EventBodyBuilder {
  // Held by reference, so a builder must not outlive the directory; build_assistant_event keeps it
  // on the stack and moves only the body out.
  const AssistantDirectory& directory;
  Value body = Value::object();

  void at(std::int64_t ms) { body.set("at", ms); }

  // A conversation the directory does not list still gets its object, with the id given and name
  // and kind as empty strings, so the agent can refer to it by id.
  void conversation(const std::string& id) {
    Value c = Value::object();
    c.set("id", id);
    const auto found = directory.conversation_directory.find(id);
    c.set("name", found != directory.conversation_directory.end() ? found->second.name : std::string());
    c.set("kind", found != directory.conversation_directory.end() ? found->second.kind : std::string());
    body.set("conversation", std::move(c));
  }

  void actor(const std::string& user) { body.set("actor", actor_object(user)); }

  // A message's sender: the name with the mark of whether an attested device vouches for it, and the
  // caution beside a name that only the server gave.
  void message_sender(const WireMessage& m) {
    Value a = actor_object(m.sender_user);
    a.set("unverified", m.unverified);
    if (m.unverified) a.set("caution", kUnverifiedSenderCaution);
    body.set("actor", std::move(a));
  }

 private:
  Value actor_object(const std::string& user) const {
    Value a = Value::object();
    a.set("user", user);
    // Until the user is known, nobody counts as them.
    a.set("isYou", !directory.self_user_id.empty() && user == directory.self_user_id);
    return a;
  }
};

// `kind` must be what message_event_kind returned for this same message. The branches rely on the
// fields that function checked, and a kind without a branch here would leave only time,
// conversation and sender in the body.
void message_core_event_body(EventBodyBuilder& b, std::string_view kind, const CoreEvent::Message& event) {
  const WireMessage& m = event.message;
  b.at(m.sent_at);
  b.conversation(event.conversation);
  b.message_sender(m);
  if (kind == "message" || kind == "mention" || kind == "edit") {
    Value o = Value::object();
    o.set("id", m.id);
    o.set("text", m.body);
    o.set("replyTo", event_text_or_null(m.reply_to));
    o.set("editOf", event_text_or_null(m.edit_target));
    o.set("mentionsYou", event.mentions_self);
    o.set("isAction", m.is_action);
    // Attachments and forwards are reported only as yes or no. Their names and origin never enter
    // the body, so withhold_event_content has nothing to blank for them.
    o.set("hasAttachment", m.attachment.has_value());
    o.set("isForwarded", m.forwarded_from.has_value());
    o.set("expiresAt", m.expire_at ? Value(*m.expire_at) : Value());
    b.body.set("message", std::move(o));
  } else if (kind == "reaction") {
    Value o = Value::object();
    o.set("emoji", m.body);
    o.set("targetMessage", m.react_target.value_or(""));
    o.set("isRemoval", m.react_remove);
    b.body.set("reaction", std::move(o));
  } else if (kind == "delete") {
    Value o = Value::object();
    o.set("targetMessage", m.delete_target.value_or(""));
    b.body.set("deletion", std::move(o));
  } else if (kind == "membership") {
    Value o = Value::object();
    o.set("action", m.system_action.value_or(""));
    // In a system message the sender is the member the action is about, and system_actor, null
    // when absent, is whoever caused it.
    o.set("subject", m.sender_user);
    o.set("actor", event_text_or_null(m.system_actor));
    b.body.set("membership", std::move(o));
  } else if (kind == "reroute") {
    const Value doc = event_notice_document(m.reroute);
    // Dereferenced without a check because message_event_kind returns "reroute" only after finding
    // system_action set.
    const std::string& action = *m.system_action;
    Value o = Value::object();
    // Three actions lead here: "consolidated" gives "thread", "rerouted_in" gives "in", and the
    // one left, "rerouted_out", gives "out".
    o.set("direction", action == "consolidated" ? "thread" : action == "rerouted_in" ? "in" : "out");
    o.set("otherConversation", event_notice_text(doc, "conv"));
    o.set("otherChannelName", event_notice_text(doc, "channel"));
    o.set("messageCount", event_notice_count(doc, "count"));
    o.set("actor", event_text_or_null(m.system_actor));
    // The agent learns only that a note exists, not its text; an empty note counts as none.
    const Value* note = doc.find("note");
    o.set("hasNote", note != nullptr && note->is_string() && !note->as_string().empty());
    b.body.set("reroute", std::move(o));
  } else if (kind == "focus") {
    const Value doc = event_notice_document(m.focus);
    Value o = Value::object();
    // A constant is enough: message_event_kind drops held notices and returns "focus" only for the
    // action "focus_released".
    o.set("event", "released");
    o.set("rootMessage", event_notice_text(doc, "root"));
    o.set("messageCount", event_notice_count(doc, "count"));
    o.set("actor", event_text_or_null(m.system_actor));
    b.body.set("focus", std::move(o));
  }
}

// One core event as the builder sees it: its kind, conversation, the user whose own action it may be, and
// how its body is made.
struct ClassifiedEvent {
  // Views a string literal, so it stays valid on its own, whereas own_user points into the event
  // and is good only while that event lives.
  std::string_view kind;
  std::string conversation;
  const std::string* own_user = nullptr;  // the acting user for the own-event filter, when it applies
};

std::optional<ClassifiedEvent> classify_core_event(const CoreEvent& event) {
  return std::visit(
      [](const auto& e) -> std::optional<ClassifiedEvent> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, CoreEvent::Message>) {
          const auto kind = message_event_kind(e);
          if (!kind) return std::nullopt;
          return ClassifiedEvent{*kind, e.conversation, &e.message.sender_user};
        } else if constexpr (std::is_same_v<E, CoreEvent::Membership>) {
          return ClassifiedEvent{"membership", e.conversation, &e.actor};
        } else if constexpr (std::is_same_v<E, CoreEvent::Typing>) {
          return ClassifiedEvent{"typing", e.conversation, &e.user};
        } else if constexpr (std::is_same_v<E, CoreEvent::ReadReceipt>) {
          return ClassifiedEvent{"read_receipt", e.conversation, &e.user};
        } else if constexpr (std::is_same_v<E, CoreEvent::Delivered>) {
          return ClassifiedEvent{"delivered", e.conversation, &e.user};
        } else if constexpr (std::is_same_v<E, CoreEvent::Trust>) {
          // With no own_user the own-event filter cannot apply, so a trust change is offered to
          // the rules even when the user made it.
          return ClassifiedEvent{"trust", e.conversation, nullptr};
        } else if constexpr (std::is_same_v<E, CoreEvent::Approval>) {
          return ClassifiedEvent{"approval", "", nullptr};
        } else if constexpr (std::is_same_v<E, CoreEvent::Settings>) {
          return ClassifiedEvent{"settings", "", nullptr};
        } else {
          // Alternatives not named above are never forwarded.
          return std::nullopt;
        }
      },
      event.value);
}

void core_event_body(EventBodyBuilder& b, std::string_view kind, const CoreEvent& event) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, CoreEvent::Message>) {
          message_core_event_body(b, kind, e);
        } else if constexpr (std::is_same_v<E, CoreEvent::Membership>) {
          b.at(e.at_ms);
          b.conversation(e.conversation);
          b.actor(e.actor);
          Value o = Value::object();
          o.set("action", e.action);
          o.set("subject", e.user);
          o.set("actor", e.actor);
          b.body.set("membership", std::move(o));
        } else if constexpr (std::is_same_v<E, CoreEvent::Typing>) {
          b.at(e.at_ms);
          b.conversation(e.conversation);
          b.actor(e.user);
        } else if constexpr (std::is_same_v<E, CoreEvent::ReadReceipt>) {
          // The receipt's read position doubles as its time, so "at" and "readUpTo" carry the same
          // number.
          b.at(e.last_read_ms);
          b.conversation(e.conversation);
          b.actor(e.user);
          b.body.set("readUpTo", e.last_read_ms);
        } else if constexpr (std::is_same_v<E, CoreEvent::Delivered>) {
          b.at(e.at_ms);
          b.conversation(e.conversation);
          b.actor(e.user);
          Value o = Value::object();
          o.set("message", e.message_id);
          b.body.set("delivered", std::move(o));
        } else if constexpr (std::is_same_v<E, CoreEvent::Trust>) {
          b.at(e.at_ms);
          b.conversation(e.conversation);
          b.actor(e.user);
          Value o = Value::object();
          o.set("action", e.action);
          o.set("device", e.device);
          b.body.set("trust", std::move(o));
        } else if constexpr (std::is_same_v<E, CoreEvent::Approval>) {
          // An explicit null tells the agent that the event belongs to no conversation. Approval
          // and settings bodies also carry no "at" and no "actor".
          b.body.set("conversation", Value());
          Value o = Value::object();
          o.set("requestId", e.request_id);
          o.set("deviceId", e.device_id);
          o.set("deviceName", e.device_name);
          o.set("near", e.near);
          b.body.set("approval", std::move(o));
        } else if constexpr (std::is_same_v<E, CoreEvent::Settings>) {
          b.body.set("conversation", Value());
        }
      },
      event.value);
}

// Message texts and emoji leave only when the user includes them.
void withhold_event_content(Value& body) {
  // The keys stay in place with null values, so the shape of the body does not depend on the
  // setting. A body has at most one of the two members, and the other is skipped.
  for (const auto& [member, key] : {std::pair{"message", "text"}, std::pair{"reaction", "emoji"}}) {
    const Value* holder = body.find(member);
    if (holder == nullptr || holder->find(key) == nullptr) continue;
    // find gives read-only access, so the member is copied, changed and set again whole.
    Value changed = *holder;
    changed.set(key, Value());
    body.set(member, std::move(changed));
  }
  // Set even when nothing was blanked, so the mark reflects the user's setting and not what the
  // message held.
  body.set("contentWithheld", true);
}

}  // namespace

std::optional<std::string_view> message_event_kind(const CoreEvent::Message& event) {
  const WireMessage& m = event.message;
  if (event.undecryptable) return std::nullopt;
  if (m.poll || m.note) return std::nullopt;
  // A message without a focus notice yields an empty document, whose state is null and not "held",
  // so it passes. This test comes before the others so that no kind of message gets out of a held
  // conversation.
  if (const Value focus = event_notice_document(m.focus); event_notice_text(focus, "state") == Value("held")) return std::nullopt;
  // The order decides when several fields are set: a message with both react_target and
  // edit_target is a "reaction". Mentions are looked at last, so an edit that mentions the user is
  // still "edit".
  if (m.react_target) return "reaction";
  if (m.edit_target) return "edit";
  if (m.delete_target) return "delete";
  if (!m.system_action) return event.mentions_self ? "mention" : "message";
  const std::string& action = *m.system_action;
  if (action == "focus_released") return "focus";
  if (action == "rerouted_out" || action == "consolidated" || action == "rerouted_in") return "reroute";
  // Any system action not named above is taken as a membership change, including one this code has
  // never met.
  return "membership";
}

std::vector<std::string> matching_rule_names(const AssistantConfig& config, std::string_view kind,
                                             const std::string* conversation) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < config.prompts.size(); ++i) {
    const PromptRule& rule = config.prompts[i];
    if (!rule.is_enabled) continue;
    if (std::find(rule.events.begin(), rule.events.end(), kind) == rule.events.end()) continue;
    // A null `conversation` switches this test off for kinds that are not conversation-scoped. For
    // scoped kinds a rule with an empty list matches nothing; it does not stand for all
    // conversations.
    if (conversation != nullptr &&
        std::find(rule.conversations.begin(), rule.conversations.end(), *conversation) == rule.conversations.end())
      continue;
    // `i` is the rule's position among all rules, switched off ones included: with rule 0 off and
    // rule 1 matching, 1 is passed, so toggling a rule does not renumber the others.
    names.push_back(prompt_rule_display_name(rule, i));
  }
  return names;
}

std::optional<AssistantEvent> build_assistant_event(const CoreEvent& event, const AssistantConfig& config,
                                                    const AssistantDirectory& directory) {
  auto classified = classify_core_event(event);
  if (!classified) return std::nullopt;
  const EventKindInfo* info = find_event_kind(classified->kind);
  if (info == nullptr) return std::nullopt;
  // While self_user_id is still empty nobody can be recognised as the user, so the filter lets
  // everything through.
  if (!config.forwards_own_messages && !directory.self_user_id.empty() && classified->own_user != nullptr &&
      *classified->own_user == directory.self_user_id)
    return std::nullopt;
  // The pointer refers into `classified`, which must therefore keep its conversation until the
  // rules have been matched; it is moved out only in the return.
  std::vector<std::string> names =
      matching_rule_names(config, classified->kind, info->is_conversation_scoped ? &classified->conversation : nullptr);
  if (names.empty()) return std::nullopt;

  EventBodyBuilder b{directory};
  core_event_body(b, classified->kind, event);
  // Must follow core_event_body, which writes the texts to be blanked.
  if (info->carries_content && !config.includes_message_bodies) withhold_event_content(b.body);
  b.body.set("kind", classified->kind);
  Value instructions = Value::array();
  // Copies the names, since the same list is moved into the event's own `instructions` below.
  for (const auto& n : names) instructions.push_back(n);
  b.body.set("instructions", std::move(instructions));
  Value you = Value::object();
  you.set("user", directory.self_user_id);
  b.body.set("you", std::move(you));
  return AssistantEvent{std::move(classified->conversation), std::move(names), std::move(b.body),
                        std::string(classified->kind)};
}

std::string format_event_turn(const json::Value& body) { return "Velnor event:\n" + json::to_json_pretty(body); }

}  // namespace velnor::desktop
