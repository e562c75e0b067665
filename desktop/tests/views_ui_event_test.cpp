/*
 * Checks the path from a core event to the JSON text the interface receives: to_ui_event converts
 * the CoreEvent, then ui_event_json writes the result. A table gives an event of each kind with
 * its expected text, and the loop also compares the kind names on both sides and counts the kinds
 * it met. A second test covers an event built directly as a UiEvent, and the text for no event at
 * all.
 */
#include "desktop/views/ui_event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>

namespace velnor::desktop {
namespace {

// Builds a message whose values strain the writer: a quote in the user name, a newline, a
// backslash and a non-ASCII letter in the body, and negative times. Most optionals stay unset, so
// that their keys are seen to be written as null.
CoreEvent::Message sample_message() {
  CoreEvent::Message m;
  m.conversation = "gdm:1";
  m.message.id = "msg:1";
  m.message.sender = "dev";
  m.message.sender_user = "u\"1";
  m.message.body = "line\nback\\slash é";
  // The attachment is JSON text kept as a string. It must leave as an escaped string, "{\"a\":1}",
  // and not as a nested object.
  m.message.attachment = R"({"a":1})";
  m.message.is_action = true;
  m.message.expire_timer_ms = -1;
  // An optional that holds an empty string is written as "", unlike the unset ones, which give
  // null.
  m.message.imported = "";
  m.message.sent_at = -5;
  m.undecryptable = false;
  // This flag and undecryptable belong to the event, not to the inner message, yet the output
  // places them among the message's own keys in one flat object.
  m.mentions_self = true;
  return m;
}

TEST(UiEvent, EveryCoreKindConvertsToItsOwnKind) {
  OrgSettingsEntry org;
  org.read_only_reason = "audit";
  org.blob_retention_days = 30;
  org.giphy_keyed = true;
  // Written under a different name: read_only_enabled appears as "isReadOnly".
  org.read_only_enabled = true;
  // Key order in the output need not follow the initializers. WorkspaceMembership is built as id,
  // role, flag but writes isMember before role, and ApprovalResolved writes deviceName last. Kind
  // names also mix styles, such as "read_receipt", "readCursor" and "trustdoc", so they cannot be
  // derived by one rule. The ReadCursor row uses the smallest 64-bit integer, which has no
  // positive counterpart: a writer that negated it before printing would overflow.
  const struct {
    CoreEvent event;
    std::string_view want;
  } cases[] = {
      {{sample_message()},
       R"({"kind":"message","id":"msg:1","conversation":"gdm:1","sender":"dev","senderUser":"u\"1","replyTo":null,)"
       R"("reactTarget":null,"reactRemove":false,"editTarget":null,"deleteTarget":null,"attachment":"{\"a\":1}",)"
       R"("meeting":null,"linkPreview":null,"isAction":true,"forwardedFrom":null,"systemAction":null,)"
       R"("systemActor":null,"reroute":null,"focus":null,"expireAt":null,"expireTimerMs":-1,)"
       R"("body":"line\nback\\slash é","sentAt":-5,"undecryptable":false,"mentionsSelf":true,"decorations":null,)"
       R"("poll":null,"note":null,"artifact":null,"imported":"","unverified":false})"},
      {{CoreEvent::Approval{"r", "d", "Laptop", "Berlin", "fp"}},
       R"({"kind":"approval","requestId":"r","deviceId":"d","deviceName":"Laptop","near":"Berlin","fingerprint":"fp"})"},
      {{CoreEvent::Settings{}}, R"({"kind":"settings"})"},
      {{CoreEvent::Membership{"c", "u", "a", "joined", 7}},
       R"({"kind":"membership","conversation":"c","user":"u","actor":"a","action":"joined","atMs":7})"},
      {{CoreEvent::Decorations{"c", "m", std::nullopt, "a"}},
       R"({"kind":"decorations","conversation":"c","messageId":"m","decorations":null,"actor":"a"})"},
      {{CoreEvent::Typing{"c", "u", -1}}, R"({"kind":"typing","conversation":"c","user":"u","atMs":-1})"},
      {{CoreEvent::PluginSignal{"c", "p", "u", "{}", 9}},
       R"({"kind":"pluginSignal","conversation":"c","pluginId":"p","fromUser":"u","payload":"{}","atMs":9})"},
      {{CoreEvent::ReadReceipt{"c", "u", -3}}, R"({"kind":"read_receipt","conversation":"c","user":"u","lastReadMs":-3})"},
      {{CoreEvent::Delivered{"c", "m", "u", 4}},
       R"({"kind":"delivered","conversation":"c","messageId":"m","user":"u","atMs":4})"},
      {{CoreEvent::Sent{"c", "m", -5}}, R"({"kind":"sent","conversation":"c","messageId":"m","atMs":-5})"},
      {{CoreEvent::Approved{}}, R"({"kind":"approved"})"},
      {{CoreEvent::ApprovalResolved{"d", "r", "Phone", true, false}},
       R"({"kind":"approvalResolved","deviceId":"d","requestId":"r","approved":true,"selfApproved":false,)"
       R"("deviceName":"Phone"})"},
      {{CoreEvent::History{}}, R"({"kind":"history"})"},
      {{CoreEvent::Scheduled{}}, R"({"kind":"scheduled"})"},
      {{CoreEvent::Deleted{"dm:1"}}, R"({"kind":"deleted","conversation":"dm:1"})"},
      {{CoreEvent::ReadCursor{"c", std::numeric_limits<std::int64_t>::min()}},
       R"({"kind":"readCursor","conversation":"c","lastReadMs":-9223372036854775808})"},
      {{CoreEvent::ConversationArchived{"c", true}}, R"({"kind":"conversationArchived","conversation":"c","archived":true})"},
      {{org},
       R"({"kind":"orgSettings","settings":{"giphyEnabled":false,"reportingEnabled":false,"linkPreviewsEnabled":false,)"
       R"("giphyKeyed":true,"blobRetentionDays":30,"privatePresenceEnabled":false,"readReceiptsEnabled":false,)"
       R"("typingIndicatorsEnabled":false,"isReadOnly":true,"readOnlyReason":"audit","messageBackupEnabled":false}})"},
      {{CoreEvent::WorkspaceMembership{"ws:1", "admin", true}},
       R"({"kind":"workspaceMembership","workspaceId":"ws:1","isMember":true,"role":"admin"})"},
      {{CoreEvent::Trust{"c", "u", "d", "identity_changed", -2}},
       R"({"kind":"trust","conversation":"c","user":"u","device":"d","action":"identity_changed","atMs":-2})"},
      {{CoreEvent::TrustDoc{}}, R"({"kind":"trustdoc"})"},
      {{CoreEvent::NotDelivered{"ch:1", "msg:1", "members_changed"}},
       R"({"kind":"notDelivered","conversation":"ch:1","messageId":"msg:1","reason":"members_changed"})"},
  };
  // A set, so two rows of the same kind count once.
  std::set<CoreEventKind> seen;
  for (const auto& c : cases) {
    const CoreEventKind kind = c.event.kind();
    seen.insert(kind);
    const UiEvent ui = to_ui_event(c.event);
    // Both sides must use the same name for a kind; this would catch a conversion that picks the
    // wrong UiEvent alternative even where the fields look alike.
    EXPECT_EQ(ui_event_kind(ui), core_event_kind_text(kind));
    EXPECT_EQ(ui_event_json(ui), c.want);
  }
  // Ties the table to the enum: a kind added to the core without a row here leaves the set one
  // short and fails the test.
  EXPECT_EQ(seen.size(), kCoreEventKindCount);
}

TEST(UiEvent, BuiltOutsideTheConversion) {
  // LocalState is made without a core event, so the table above cannot reach it.
  EXPECT_EQ(ui_event_json(UiEvent{UiEvent::LocalState{"drafts"}}), R"({"kind":"localState","scope":"drafts"})");
  // The function takes an optional event, and an empty one gives the JSON literal null, not an
  // empty string.
  EXPECT_EQ(ui_event_json(std::nullopt), "null");
}

}  // namespace
}  // namespace velnor::desktop
