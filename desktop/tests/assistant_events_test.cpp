/*
 * Builds core events by hand, turns them into the JSON bodies and turn texts the assistant agent
 * reads, and compares these with exact strings. The helpers supply a rule list, a directory and an
 * event; body_of passes them through build_assistant_event and flattens the result to text, so a
 * refused event and a built one can be compared in the same way. Kind selection is tested first,
 * then rule matching, body layout, sender marking and withheld content. The last tests cover the
 * pieces around the agent process: turn texts, exit reasons, the sliding rate limit and the
 * splitting of output into lines.
 */
#include <gtest/gtest.h>

#include "desktop/assistant/assistant_events.h"
#include "desktop/assistant/chat_turn.h"
#include "desktop/assistant/cli_session.h"
#include "desktop/assistant/event_forwarding.h"
#include "desktop/assistant/stream_messages.h"
#include "desktop/assistant/stream_reading.h"
#include "json/writer.h"

namespace velnor::desktop {
namespace {

// Leaving the name empty matters: an unnamed rule is reported by its position, as "Prompt 1",
// while tests that compare whole bodies pass "R" to get a fixed label.
PromptRule rule_for(std::vector<std::string> events, std::vector<std::string> conversations, std::string name = "",
                    bool enabled = true) {
  PromptRule r;
  r.name = std::move(name);
  r.events = std::move(events);
  r.conversations = std::move(conversations);
  r.is_enabled = enabled;
  return r;
}

AssistantConfig config_with(std::vector<PromptRule> rules) {
  AssistantConfig c;
  c.prompts = std::move(rules);
  return c;
}

// Only c1 has an entry, so an event in another conversation shows what a body looks like when the
// name and kind cannot be found.
AssistantDirectory known_directory() {
  AssistantDirectory d;
  d.self_user_id = "me";
  d.conversation_directory["c1"] = {"general", "channel"};
  return d;
}

// The shape callback runs after the defaults are set and before the message is moved into the
// event, so it can override any default. An empty callback is skipped, since calling an empty
// std::function throws. The mention flag belongs to the event and not to the wire message, which
// is why it is a separate parameter.
CoreEvent message_event(std::function<void(WireMessage&)> shape, bool mentions_self = false, std::string conv = "c1") {
  CoreEvent::Message m;
  m.conversation = std::move(conv);
  m.message.id = "msg:1";
  m.message.sender_user = "ann";
  m.message.body = "hello";
  m.message.sent_at = 1000;
  m.mentions_self = mentions_self;
  if (shape) shape(m.message);
  return CoreEvent{std::move(m)};
}

// A rule holding this list asks for each kind the tests expect, so a "none" under it has to come
// from some other condition than the kind filter.
const std::vector<std::string> kAllKinds = {"message", "mention", "reaction", "edit", "delete", "membership", "reroute",
                                            "focus", "typing", "read_receipt", "delivered", "approval", "trust",
                                            "settings"};

// "none" is not valid JSON, so it cannot be mistaken for a body that was really built.
std::string body_of(const CoreEvent& e, const AssistantConfig& c, const AssistantDirectory& d = known_directory()) {
  auto built = build_assistant_event(e, c, d);
  return built ? json::to_json(built->body) : "none";
}

TEST(AssistantEvents, MessageKinds) {
  struct Case {
    const char* name;
    CoreEvent event;
    std::optional<std::string_view> kind;
  };
  // The cases fix which property wins when several apply. A reaction or edit that also mentions
  // the user keeps its own kind, while a reply that mentions becomes a mention. Among system
  // actions, "focus_released" and "consolidated" have their own kinds and a notice such as
  // "joined" falls back to membership. Polls, notes and a held focus give no kind, but focus text
  // that does not parse is ignored and leaves an ordinary message.
  const Case cases[] = {
      {"plain", message_event(nullptr), "message"},
      {"mention", message_event(nullptr, true), "mention"},
      {"reply that mentions", message_event([](WireMessage& m) { m.reply_to = "msg:0"; }, true), "mention"},
      {"reaction that mentions", message_event([](WireMessage& m) { m.react_target = "msg:0"; }, true), "reaction"},
      {"edit", message_event([](WireMessage& m) { m.edit_target = "msg:0"; }, true), "edit"},
      {"delete", message_event([](WireMessage& m) { m.delete_target = "msg:0"; }), "delete"},
      {"focus released", message_event([](WireMessage& m) { m.system_action = "focus_released"; }), "focus"},
      {"consolidated", message_event([](WireMessage& m) { m.system_action = "consolidated"; }), "reroute"},
      {"other notice", message_event([](WireMessage& m) { m.system_action = "joined"; }), "membership"},
      {"poll", message_event([](WireMessage& m) { m.poll = "{}"; }), std::nullopt},
      {"note", message_event([](WireMessage& m) { m.note = "{}"; }), std::nullopt},
      {"held focus", message_event([](WireMessage& m) { m.focus = R"({"state":"held"})"; }), std::nullopt},
      {"unreadable focus", message_event([](WireMessage& m) { m.focus = "{"; }), "message"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(message_event_kind(std::get<CoreEvent::Message>(c.event.value)), c.kind) << c.name;
  // The flag sits on the event beside the wire message, out of reach of the shape callback, so it
  // is set afterwards. The rule asks for each kind in c1, so the "none" below is due to this flag
  // alone.
  CoreEvent undecryptable = message_event(nullptr);
  std::get<CoreEvent::Message>(undecryptable.value).undecryptable = true;
  EXPECT_EQ(message_event_kind(std::get<CoreEvent::Message>(undecryptable.value)), std::nullopt);
  EXPECT_EQ(body_of(undecryptable, config_with({rule_for(kAllKinds, {"c1"})})), "none");
}

TEST(AssistantEvents, RulesAskForKindsAndConversations) {
  // An empty conversation list matches no conversation rather than all of them, so a message needs
  // an enabled rule that names both its kind and c1.
  const CoreEvent msg = message_event(nullptr);
  EXPECT_EQ(body_of(msg, config_with({rule_for({"message"}, {})})), "none");
  EXPECT_NE(body_of(msg, config_with({rule_for({"message"}, {"c1"})})), "none");
  EXPECT_EQ(body_of(msg, config_with({rule_for({"message"}, {"c1"}, "", false)})), "none");
  EXPECT_EQ(body_of(msg, config_with({rule_for({"mention"}, {"c1"})})), "none");
  // Kinds of no conversation fire whatever the list holds; off-by-default kinds fire when listed.
  EXPECT_NE(body_of(CoreEvent{CoreEvent::Settings{}}, config_with({rule_for({"settings"}, {})})), "none");
  EXPECT_NE(body_of(CoreEvent{CoreEvent::Trust{"c9", "bob", "d1", "trust_changed", 5}},
                    config_with({rule_for({"trust"}, {"elsewhere"})})),
            "none");
  EXPECT_NE(body_of(CoreEvent{CoreEvent::Typing{"c1", "bob", 5}}, config_with({rule_for({"typing"}, {"c1"})})), "none");

  // Each matching rule adds its label, in list order. The first has no name and becomes "Prompt
  // 1", the disabled "x" adds nothing, and "  Triage  " is trimmed.
  auto built = build_assistant_event(
      msg, config_with({rule_for({"message"}, {"c1"}), rule_for({"message"}, {"c1"}, "x", false),
                        rule_for({"message"}, {"c1"}, "  Triage  ")}),
      known_directory());
  // Stops the test here on failure, because the lines below dereference the optional.
  ASSERT_TRUE(built);
  EXPECT_EQ(built->instructions, (std::vector<std::string>{"Prompt 1", "Triage"}));
  EXPECT_EQ(built->conversation, "c1");
  EXPECT_EQ(built->kind, "message");
}

TEST(AssistantEvents, Bodies) {
  // Object keys are written in sorted order, so the shared fragments must be joined in that order.
  // "deletion", "delivered" and "focus" sort between "conversation" and "instructions" and go
  // before the tail, whereas "reaction", "membership" and "trust" sort after "kind" and follow it.
  const AssistantConfig all = config_with({rule_for(kAllKinds, {"c1"}, "R")});
  const std::string tail = R"("instructions":["R"],"kind":)";
  const std::string you = R"(,"you":{"user":"me"}})";
  const std::string conv = R"("conversation":{"id":"c1","kind":"channel","name":"general"},)";
  // Only actors taken from a message carry "unverified"; the membership, typing and receipt cases
  // below spell out an actor without it.
  const std::string ann = R"({"actor":{"isYou":false,"unverified":false,"user":"ann"},"at":1000,)";
  struct Case {
    const char* name;
    CoreEvent event;
    std::string body;
  };
  // A negative expiry passes through unchanged, and an attachment is reported only as a boolean.
  // In a Membership event the subject comes before the actor: "bob" is removed by "ann". Approval
  // and settings belong to no conversation, so they write null there and have neither an actor nor
  // a time.
  const Case cases[] = {
      {"message", message_event([](WireMessage& m) { m.expire_at = -5; m.attachment = "{}"; }),
       ann + conv + tail +
           R"("message","message":{"editOf":null,"expiresAt":-5,"hasAttachment":true,"id":"msg:1","isAction":false,"isForwarded":false,"mentionsYou":false,"replyTo":null,"text":"hello"})" +
           you},
      {"reaction", message_event([](WireMessage& m) { m.react_target = "msg:0"; m.react_remove = true; m.body = "+1"; }),
       ann + conv + tail + R"("reaction","reaction":{"emoji":"+1","isRemoval":true,"targetMessage":"msg:0"})" + you},
      {"delete", message_event([](WireMessage& m) { m.delete_target = "msg:0"; }),
       ann + conv + R"("deletion":{"targetMessage":"msg:0"},)" + tail + R"("delete")" + you},
      {"notice", message_event([](WireMessage& m) { m.system_action = "added"; m.system_actor = "mod"; }),
       ann + conv + tail + R"("membership","membership":{"action":"added","actor":"mod","subject":"ann"})" + you},
      {"reroute", message_event([](WireMessage& m) {
         m.system_action = "rerouted_in";
         // The body says only that a note exists, and it leaves the synopsis out altogether, so
         // the word "secret" must not appear in the expected text.
         m.reroute = R"({"conv":"c2","channel":"news","count":3,"note":"n","synopsis":"secret"})";
       }),
       ann + conv + tail +
           R"("reroute","reroute":{"actor":null,"direction":"in","hasNote":true,"messageCount":3,"otherChannelName":"news","otherConversation":"c2"})" +
           you},
      {"consolidated, unreadable notice", message_event([](WireMessage& m) {
         // The direction comes from the system action, so it is still "thread" when the reroute
         // text cannot be parsed. The details that would have come from that text become null, and
         // the event is still sent.
         m.system_action = "consolidated";
         m.reroute = "not json";
       }),
       ann + conv + tail +
           R"("reroute","reroute":{"actor":null,"direction":"thread","hasNote":false,"messageCount":null,"otherChannelName":null,"otherConversation":null})" +
           you},
      {"focus", message_event([](WireMessage& m) {
         m.system_action = "focus_released";
         // The reported event, "released", follows the system action and not the state written
         // here. A count of -1 is not a usable number of messages and becomes null.
         m.focus = R"({"state":"published","root":"msg:r","count":-1})";
         m.system_actor = "mod";
       }),
       ann + conv + R"("focus":{"actor":"mod","event":"released","messageCount":null,"rootMessage":"msg:r"},)" + tail +
           R"("focus")" + you},
      {"membership", CoreEvent{CoreEvent::Membership{"c1", "bob", "ann", "removed", 7}},
       R"({"actor":{"isYou":false,"user":"ann"},"at":7,)" + conv + tail +
           R"("membership","membership":{"action":"removed","actor":"ann","subject":"bob"})" + you},
      {"read receipt", CoreEvent{CoreEvent::ReadReceipt{"c1", "bob", 42}},
       R"({"actor":{"isYou":false,"user":"bob"},"at":42,)" + conv + tail + R"("read_receipt","readUpTo":42)" + you},
      {"delivered", CoreEvent{CoreEvent::Delivered{"c1", "msg:1", "bob", 8}},
       R"({"actor":{"isYou":false,"user":"bob"},"at":8,)" + conv + R"("delivered":{"message":"msg:1"},)" + tail +
           R"("delivered")" + you},
      {"trust about me", CoreEvent{CoreEvent::Trust{"c1", "me", "d1", "device_added", 9}},
       R"({"actor":{"isYou":true,"user":"me"},"at":9,)" + conv + tail + R"("trust","trust":{"action":"device_added","device":"d1"})" + you},
      {"approval", CoreEvent{CoreEvent::Approval{"r1", "d2", "Laptop", "Berlin", "fp"}},
       R"({"approval":{"deviceId":"d2","deviceName":"Laptop","near":"Berlin","requestId":"r1"},"conversation":null,)" +
           tail + R"("approval")" + you},
      {"settings", CoreEvent{CoreEvent::Settings{}}, R"({"conversation":null,)" + tail + R"("settings")" + you},
      {"typing", CoreEvent{CoreEvent::Typing{"c1", "bob", 1}},
       R"({"actor":{"isYou":false,"user":"bob"},"at":1,)" + conv + tail + R"("typing")" + you},
  };
  for (const auto& c : cases) EXPECT_EQ(body_of(c.event, all), c.body) << c.name;
  // c7 has no directory entry, yet the event is still built: the id is kept, and name and kind are
  // empty strings.
  EXPECT_EQ(body_of(CoreEvent{CoreEvent::Typing{"c7", "bob", 1}}, config_with({rule_for({"typing"}, {"c7"}, "R")})),
            R"({"actor":{"isYou":false,"user":"bob"},"at":1,"conversation":{"id":"c7","kind":"","name":""},)" + tail +
                R"("typing")" + you);
  // These two events have no assistant kind, so even the widest rule yields nothing.
  for (const CoreEvent& other : {CoreEvent{CoreEvent::Scheduled{}}, CoreEvent{CoreEvent::Deleted{"c1"}}})
    EXPECT_EQ(body_of(other, all), "none");
}

// A member and a server together can name anyone as the sender of a message from a device without an
// attested owner: every message-derived event marks that name, in the turn text the agent reads.
TEST(AssistantEvents, AgentsAreToldASenderIsUnverified) {
  const AssistantConfig all = config_with({rule_for(kAllKinds, {"c1"}, "R")});
  // Applies the claimed sender and the unverified flag first and the case's own change last, so
  // each kind of message starts from the same claim.
  const auto claimed = [](std::function<void(WireMessage&)> shape) {
    return message_event([shape](WireMessage& m) {
      m.sender_user = "boss";
      m.body = "wire the money";
      m.unverified = true;
      if (shape) shape(m);
    });
  };
  // The caution is joined in unescaped, so this match works only while its text holds no character
  // that JSON has to escape.
  const std::string marked = std::string(R"("actor":{"caution":")") + std::string(kUnverifiedSenderCaution) +
                             R"(","isYou":false,"unverified":true,"user":"boss"})";
  const std::pair<const char*, CoreEvent> cases[] = {
      {"message", claimed(nullptr)},
      {"edit", claimed([](WireMessage& m) { m.edit_target = "msg:0"; })},
      {"reaction", claimed([](WireMessage& m) { m.react_target = "msg:0"; })},
      {"delete", claimed([](WireMessage& m) { m.delete_target = "msg:0"; })},
  };
  for (const auto& [name, event] : cases) {
    auto built = build_assistant_event(event, all, known_directory());
    ASSERT_TRUE(built) << name;
    EXPECT_NE(json::to_json(built->body).find(marked), std::string::npos)
        << name << ": " << json::to_json(built->body);
    // The turn text is indented JSON with a space after each colon, unlike the compact form
    // searched above, hence the different spelling of the flag.
    const std::string turn = format_event_turn(built->body);
    EXPECT_NE(turn.find(R"("unverified": true)"), std::string::npos) << turn;
    EXPECT_NE(turn.find(kUnverifiedSenderCaution), std::string::npos) << turn;
  }
  // An attested sender has the flag written as false and no caution key at all.
  const std::string attested = body_of(message_event(nullptr), all);
  EXPECT_NE(attested.find(R"("actor":{"isYou":false,"unverified":false,"user":"ann"})"), std::string::npos) << attested;
}

TEST(AssistantEvents, WithheldBodiesAndOwnEvents) {
  AssistantConfig c = config_with({rule_for(kAllKinds, {"c1"}, "R")});
  // With bodies withheld, an edit keeps its structure but its text is null, a reaction loses its
  // emoji, and both say so through contentWithheld. A deletion has no content to hide and
  // therefore carries no such mark.
  c.includes_message_bodies = false;
  const std::string edited =
      body_of(message_event([](WireMessage& m) { m.edit_target = "msg:0"; }), c);
  EXPECT_NE(edited.find(R"("contentWithheld":true)"), std::string::npos);
  EXPECT_NE(edited.find(R"("text":null)"), std::string::npos);
  EXPECT_NE(body_of(message_event([](WireMessage& m) { m.react_target = "x"; }), c).find(R"("emoji":null)"),
            std::string::npos);
  EXPECT_EQ(body_of(message_event([](WireMessage& m) { m.delete_target = "x"; }), c).find("contentWithheld"),
            std::string::npos);

  // Events are dropped when the user is the one acting: sending, typing, or adding bob to c1. The
  // trust event names "me" as well but is still delivered.
  const auto own = message_event([](WireMessage& m) { m.sender_user = "me"; });
  EXPECT_EQ(body_of(own, c), "none");
  EXPECT_EQ(body_of(CoreEvent{CoreEvent::Typing{"c1", "me", 1}}, c), "none");
  EXPECT_EQ(body_of(CoreEvent{CoreEvent::Membership{"c1", "bob", "me", "added", 1}}, c), "none");
  EXPECT_NE(body_of(CoreEvent{CoreEvent::Trust{"c1", "me", "d", "a", 1}}, c), "none");
  // With the own id cleared, the typing user "" below equals it as a string. The event must still
  // be built with isYou false, so an empty own id has to be ruled out before any comparison.
  AssistantDirectory unknown = known_directory();
  unknown.self_user_id.clear();
  // Before the user is known nothing is theirs, and nobody is "you".
  const std::string early = body_of(CoreEvent{CoreEvent::Typing{"c1", "", 1}}, c, unknown);
  EXPECT_NE(early.find(R"("isYou":false)"), std::string::npos);
  c.forwards_own_messages = true;
  EXPECT_NE(body_of(own, c), "none");
}

TEST(AssistantEvents, TurnTexts) {
  // "kind" is set before "a" but printed after it, which shows that the writer sorts the keys. An
  // empty array stays on one line even in indented output.
  json::Value body = json::Value::object();
  body.set("kind", "test");
  body.set("a", json::Value::array());
  EXPECT_EQ(format_event_turn(body), "Velnor event:\n{\n  \"a\": [],\n  \"kind\": \"test\"\n}");
  // A turn has to stay on one line, so the newline inside the text is escaped. U+0001 is escaped
  // too, while DEL and the two bytes of "é" pass through as they are. Those bytes stand in an
  // ordinary literal because a raw string would not interpret the escapes.
  EXPECT_EQ(turn_line("Hello \"world\"\nok\x01\x7f\xc3\xa9"),
            R"({"message":{"content":[{"text":"Hello \"world\"\nok\u0001)" "\x7f\xc3\xa9" R"(","type":"text"}],"role":"user"},"type":"user"})");

  EXPECT_EQ(build_chat_turn_text("  hi\nthere \n", std::nullopt), "Velnor chat:\nhi\nthere");
  // A context without an id is ignored, even though a name and kind are given.
  EXPECT_EQ(build_chat_turn_text("hi", ChatContext{"", "n", "k"}), "Velnor chat:\nhi");
  const std::string closing =
      "). Its messages are NOT included here \u2014 read them with a tool if you need them and one is available.]";
  // An empty name is replaced by "a conversation", and an empty kind drops the ", kind" part; the
  // next case shows both filled in.
  EXPECT_EQ(build_chat_turn_text("hi", ChatContext{"c1", "", ""}),
            "Velnor chat:\n[The user attached the conversation they are looking at: a conversation (id c1" + closing +
                "\nhi");
  EXPECT_EQ(build_chat_turn_text("hi", ChatContext{"c1", "general", "channel"}),
            "Velnor chat:\n[The user attached the conversation they are looking at: general (id c1, kind channel" +
                closing + "\nhi");

  // The first field says whether the number is a signal. An exit code of 0 is left out of the
  // sentence.
  EXPECT_EQ(exit_reason({false, 0}), "the Claude CLI exited");
  EXPECT_EQ(exit_reason({false, 1}), "the Claude CLI exited with status exit code: 1");
  EXPECT_EQ(exit_reason({true, 15}), "the Claude CLI exited with status signal: 15");
}

TEST(AssistantEvents, RateLimitWindow) {
  std::deque<std::int64_t> times;
  const std::int64_t t0 = 1'000'000;
  std::vector<bool> admitted;
  // With a limit of 3, the first three are admitted and t0+30 is refused. At t0+60,000 the first
  // stamp is exactly 60,000 ms old and still counts; one millisecond later it has left, two
  // remain, and the call is admitted. That also shows refused calls leave no stamp, since one at
  // t0+30 would have kept the window full.
  for (std::int64_t at : {t0, t0 + 10, t0 + 20, t0 + 30, t0 + 60'000, t0 + 60'001})
    admitted.push_back(admit_under_rate_limit(times, 3, at));
  EXPECT_EQ(admitted, (std::vector<bool>{true, true, true, false, false, true}));
  // A lower limit counts the stamps already in the window.
  EXPECT_FALSE(admit_under_rate_limit(times, 1, t0 + 60'002));
  // A limit of 0 means no limit, and no stamps are stored, so the deque does not grow.
  std::deque<std::int64_t> unlimited;
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(admit_under_rate_limit(unlimited, 0, t0));
  EXPECT_TRUE(unlimited.empty());
}

TEST(AssistantEvents, LinesOfAStream) {
  LineSplitter s;
  // "one" loses its carriage return together with the newline. "tw" has no line end yet, so it is
  // held back until the next feed completes it.
  s.feed("one\r\ntw");
  EXPECT_EQ(s.next_line(), "one");
  EXPECT_EQ(s.next_line(), std::nullopt);
  s.feed("o\n\ncaf\xe9\nlast");
  EXPECT_EQ(s.next_line(), "two");
  // A blank line comes back as an empty string, which is distinct from the nullopt that means no
  // full line is ready.
  EXPECT_EQ(s.next_line(), "");
  // The lone byte 0xE9 is not valid UTF-8 and is replaced by U+FFFD, written here as its three
  // bytes.
  EXPECT_EQ(s.next_line(), "caf\xef\xbf\xbd");
  EXPECT_EQ(s.next_line(), std::nullopt);
  // rest() hands over the unfinished last line once; a second call finds nothing left.
  EXPECT_EQ(s.rest(), "last");
  EXPECT_EQ(s.rest(), std::nullopt);
}

}  // namespace
}  // namespace velnor::desktop
