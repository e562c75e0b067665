// The actions on messages: what each one sends and stores, and their own refusals.

#include "core/api/message_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::frame_of;
using testing::run_op;
namespace messaging = api::messaging;

// Signs in as device "me-1" of user "me" before any action runs. The actions stamp both values on
// what they store, and edits and deletions compare the target's author with them.
struct ActionFixture : CoreFixture {
  ActionFixture() {
    state->device_id.set(std::string("me-1"));
    state->self_user_id.set(std::string("me"));
  }
  // Returns the newest record, which after a successful action is the one it appended. The
  // conversation must already hold a message: at() throws for an unknown one, and back() on an
  // empty list is undefined.
  const WireMessage& last(const std::string& conv) { return store->messages.at(conv).back(); }
};

using testing::end_of_stream;
using testing::err;
using testing::frame_of;

TEST(MessageActions, EachFillsOnlyItsOwnFields) {
  using Op = std::function<messaging::MessageId(CoreState&)>;
  struct Case {
    const char* name;
    // Takes the state as an argument because the fixture it runs on is created later, afresh for
    // each case.
    Op op;
    WireMessage want;  // id, sender and time are not compared
  };
  // Starts from a default record and lets `fill` set just the fields the action should touch.
  // Since whole records are compared later, a stray field set by an action fails the test.
  const auto msg = [](std::string body, std::function<void(WireMessage&)> fill = {}) {
    WireMessage m;
    m.body = std::move(body);
    if (fill) fill(m);
    return m;
  };
  const Case cases[] = {
      {"reply", [](CoreState& s) { return messaging::send_reply(s, "open:1", "yes", "msg:a"); },
       msg("yes", [](WireMessage& m) { m.reply_to = "msg:a"; })},
      {"action", [](CoreState& s) { return messaging::send_action(s, "open:1", "waves", std::nullopt); },
       msg("waves", [](WireMessage& m) { m.is_action = true; })},
      {"react", [](CoreState& s) { return messaging::react(s, "open:1", "msg:a", "👍", false); },
       msg("👍", [](WireMessage& m) { m.react_target = "msg:a"; })},
      {"unreact", [](CoreState& s) { return messaging::react(s, "open:1", "msg:a", "👍", true); },
       msg("👍", [](WireMessage& m) {
         // Taking a reaction back is a further message with the same emoji and target plus this
         // flag, not the removal of the earlier record.
         m.react_target = "msg:a";
         m.react_remove = true;
       })},
      {"edit", [](CoreState& s) { return messaging::edit_message(s, "open:1", "msg:a", "fixed"); },
       msg("fixed", [](WireMessage& m) { m.edit_target = "msg:a"; })},
      {"delete", [](CoreState& s) { return messaging::delete_message(s, "open:1", "msg:a"); },
       msg("", [](WireMessage& m) { m.delete_target = "msg:a"; })},
      {"attachment", [](CoreState& s) { return messaging::send_attachment(s, "open:1", "f", "{}", "msg:r"); },
       msg("f", [](WireMessage& m) {
         m.attachment = "{}";
         m.reply_to = "msg:r";
       })},
      {"link preview", [](CoreState& s) { return messaging::send_link_preview(s, "open:1", "l", "{}", std::nullopt); },
       msg("l", [](WireMessage& m) { m.link_preview = "{}"; })},
      {"forward with origin",
       [](CoreState& s) { return messaging::forward_message(s, "open:1", "t", "{}", "bob", -5, "  Team  "); },
       msg("t", [](WireMessage& m) {
         // The origin is trimmed, so "  Team  " is written as "Team", and the negative time passes
         // through unchanged. In the next case the origin is only a space and U+3000, which trims
         // to nothing, so its key is left out altogether.
         m.attachment = "{}";
         m.forwarded_from = R"({"origin":"Team","sender":"bob","sent_at":-5})";
       })},
      {"forward with blank origin",
       [](CoreState& s) { return messaging::forward_message(s, "open:1", "t", std::nullopt, "bob", 7, " \u3000"); },
       msg("t", [](WireMessage& m) { m.forwarded_from = R"({"sender":"bob","sent_at":7})"; })},
  };
  for (const Case& c : cases) {
    ActionFixture fx;
    WireMessage own;
    own.id = "msg:a";
    own.sender = "me-1";
    own.sender_user = "me";
    // Without this record, the edit and the deletion in "open:1" would first ask the server for
    // the post, and no reply is scripted here.
    fx.store->messages["open:1"] = {own};  // what the edit and the deletion name
    auto id = run_op(c.op(*fx.state));
    ASSERT_TRUE(id) << c.name;
    WireMessage got = fx.last("open:1");
    EXPECT_EQ(got.id, *id) << c.name;
    WireMessage want = c.want;
    // The id and time are produced during the run, so they are copied from the result to let the
    // comparison cover the remaining fields. The id has already been checked against the returned
    // one.
    want.id = got.id;
    want.sender = "me-1";
    want.sender_user = "me";
    want.sent_at = got.sent_at;
    EXPECT_EQ(got, want) << c.name;
  }
}

// No device applies an edit or a deletion of another's message, so it is never sealed or sent: the user
// is told at once. An open channel's moderators may delete any post; the server carries it out.
TEST(MessageActions, AnotherMembersMessageIsNotEditedOrDeletedUnlessTheChannelsModeratorDeletes) {
  // `sender` is a device and `user` the account it belongs to; `unverified` marks a record whose
  // account is claimed without attestation.
  const auto record = [](std::string sender, std::string user, bool unverified = false) {
    WireMessage m;
    m.id = "msg:t";
    m.sender = std::move(sender);
    m.sender_user = std::move(user);
    m.unverified = unverified;
    m.body = "target";
    return m;
  };
  struct Case {
    const char* name;
    std::string conv;
    std::vector<WireMessage> stored;  // records of id "msg:t"
    bool moderator;
    std::string edit_error;    // empty: sent
    std::string delete_error;  // empty: sent
  };
  const std::string edit_no = "you can edit only your own messages";
  const std::string delete_no = "you can delete only your own messages";
  // Only the deletion refusal in an open channel mentions moderation; edits are refused with the
  // same words everywhere, since moderating gives no right to edit.
  const std::string post_no = "you can delete only your own messages unless you moderate this channel";
  // Ownership follows the user, not the device: a record from "me-2" under "me" may be changed,
  // while "x9" claiming "me" unverified may not. When several records share the id, one of the
  // user's own is enough. With no record in a "udm:" conversation, the request goes out unjudged.
  const Case cases[] = {
      {"another member's", "gdm:1", {record("b1", "bob")}, false, edit_no, delete_no},
      {"another member's, in an open channel", "open:1", {record("b1", "bob")}, false, edit_no, post_no},
      {"another member's, the channel's moderator", "open:1", {record("b1", "bob")}, true, edit_no, ""},
      {"a moderator elsewhere has no such right", "udm:1", {record("b1", "bob")}, true, edit_no, delete_no},
      {"this device's", "udm:1", {record("me-1", "me")}, false, "", ""},
      {"another own device's", "udm:1", {record("me-2", "me")}, false, "", ""},
      {"claiming the user without an attestation", "gdm:1", {record("x9", "me", true)}, false, edit_no, delete_no},
      {"not held here: as asked", "udm:1", {}, false, "", ""},
      {"one of its records the user's own", "udm:1", {record("b1", "bob"), record("me-1", "me")}, false, "", ""},
  };
  for (const Case& c : cases) {
    for (const bool editing : {true, false}) {
      ActionFixture fx;
      if (!c.stored.empty()) fx.store->messages[c.conv] = c.stored;
      // The moderator list is also cached for "udm:1" in one case, so its refusal shows that the
      // right depends on the kind of conversation and not just on the list.
      if (c.moderator) {
        ConvMeta channel;
        channel.id = c.conv;
        channel.moderators = {"me"};
        fx.state->conv_meta_cache.with([&](auto& cache) { cache[c.conv] = channel; });
      }
      auto id = run_op(editing ? messaging::edit_message(*fx.state, c.conv, "msg:t", "new")
                               : messaging::delete_message(*fx.state, c.conv, "msg:t"));
      const std::string& want = editing ? c.edit_error : c.delete_error;
      const std::string what = std::string(c.name) + (editing ? ", edit" : ", delete");
      if (want.empty()) {
        ASSERT_TRUE(id) << what << ": " << err(id.error());
        // The edit or deletion is itself stored as a new message, so the last record carries the
        // returned id and not "msg:t".
        EXPECT_EQ(fx.last(c.conv).id, *id) << what;
      } else {
        ASSERT_FALSE(id) << what;
        EXPECT_EQ(err(id.error()), want) << what;
        // A refusal leaves no trace: no frame is sent and the stored records keep their number.
        EXPECT_TRUE(fx.transport->sent_frames().empty()) << what;
        EXPECT_EQ(fx.store->messages[c.conv].size(), c.stored.size()) << what;
      }
    }
  }
}

// A post of an open channel this device never held is judged as it stands on the server: the context
// around it is read first, and the edit or deletion goes out only when the post is the user's own.
TEST(MessageActions, AnOpenPostNotHeldHereIsReadFromTheServerFirst) {
  const auto post = [](std::string id, std::string device, std::string user) {
    proto::OpenPost p;
    p.conv = "open:1";
    p.id = std::move(id);
    p.sender_device = std::move(device);
    p.sender_user = std::move(user);
    p.text = "target";
    return p;
  };
  struct Case {
    const char* name;
    std::vector<proto::OpenPost> context;  // what the server shows around "msg:t"
    bool sent;
  };
  // Only the post whose id is "msg:t" decides. In the first and third cases the user's own "msg:s"
  // is in the context, yet it gives no right over the target, and a target missing from the reply
  // is refused like another member's.
  const Case cases[] = {
      {"another member's", {post("msg:s", "me-1", "me"), post("msg:t", "b1", "bob")}, false},
      {"the user's, from another device", {post("msg:t", "me-2", "me")}, true},
      {"not shown by the server: its author unknown", {post("msg:s", "me-1", "me")}, false},
  };
  for (const Case& c : cases) {
    for (const bool editing : {true, false}) {
      const std::string what = std::string(c.name) + (editing ? ", edit" : ", delete");
      ActionFixture fx;
      // The reply is scripted before the operation runs, because the operation waits for it after
      // sending its first frame.
      fx.transport->on_send({frame_of(proto::OpenContext{"open:1", c.context, "msg:t", false, false}, "control")});
      auto id = run_op(editing ? messaging::edit_message(*fx.state, "open:1", "msg:t", "new")
                               : messaging::delete_message(*fx.state, "open:1", "msg:t"));
      // Asserted before frame 0 is read below, since indexing an empty list would be undefined.
      ASSERT_FALSE(fx.transport->sent_frames().empty()) << what;
      const auto* asked = fx.transport->sent_frames()[0].request->get_if<proto::OpenContextRequest>();
      ASSERT_NE(asked, nullptr) << what;
      EXPECT_EQ(asked->conversation, "open:1") << what;
      EXPECT_EQ(asked->anchor_id, "msg:t") << what;
      if (c.sent) {
        ASSERT_TRUE(id) << what << ": " << err(id.error());
        // The first frame is the context read and the second the edit or deletion itself.
        EXPECT_EQ(fx.transport->sent_frames().size(), 2u) << what;
        EXPECT_EQ(fx.last("open:1").id, *id) << what;
      } else {
        ASSERT_FALSE(id) << what;
        EXPECT_EQ(err(id.error()), editing ? "you can edit only your own messages"
                                           : "you can delete only your own messages unless you moderate this channel")
            << what;
        EXPECT_EQ(fx.transport->sent_frames().size(), 1u) << what << ": nothing but the read went out";
        // The posts read to judge the request are not kept in the store either.
        EXPECT_TRUE(fx.store->messages["open:1"].empty()) << what;
      }
    }
  }

  // A read that fails fails the edit with its error; nothing goes out after it.
  ActionFixture fx;
  // The stream ends instead of answering, so the author stays unknown because of the transport.
  // The caller gets that error and not the ownership refusal.
  fx.transport->on_send({end_of_stream()});
  auto id = run_op(messaging::edit_message(*fx.state, "open:1", "msg:t", "new"));
  ASSERT_FALSE(id);
  EXPECT_EQ(err(id.error()), "transport error: closed awaiting open context");
  EXPECT_EQ(fx.transport->sent_frames().size(), 1u);
}

TEST(SendMeeting, NeedsThePluginAndInAModeratedChannelAModerator) {
  ActionFixture fx;
  // No plugins are cached yet, so the operation asks the server for the workspaces before
  // refusing. The empty list in reply leaves the plugin off, and the single frame sent is that
  // request, not a meeting.
  fx.transport->on_send({frame_of(proto::WorkspaceList{})});  // the workspaces read again: still off
  EXPECT_EQ(err(run_op(messaging::send_meeting(*fx.state, "open:1", "{}")).error()), "meetings_disabled");
  ASSERT_EQ(fx.transport->sent_frames().size(), 1u);
  EXPECT_TRUE(fx.transport->sent_frames()[0].request->get_if<proto::ListWorkspacesRequest>());

  // With the plugin listed under "ws:default", the first check passes for both conversations used
  // below, and the outcome then turns on the channel's policy.
  fx.state->workspace_plugins.with([](auto& m) { m["ws:default"] = {"jitsi"}; });
  ConvMeta channel;
  channel.id = "open:1";
  // The "mods" policy admits moderators only, and this channel names none, so "me" is turned away
  // although the plugin is enabled.
  channel.plugin_policies.push_back(PluginPolicy{"jitsi", true, "mods", {}});
  fx.state->conv_meta_cache.with([&](auto& cache) { cache["open:1"] = channel; });
  EXPECT_EQ(err(run_op(messaging::send_meeting(*fx.state, "open:1", "{}")).error()), "meetings_mods_only");

  // "udm:1" has no cached policy, so the enabled plugin is enough. The JSON is stored as given in
  // `meeting`, and the body stays empty.
  auto id = run_op(messaging::send_meeting(*fx.state, "udm:1", R"({"room":"r"})"));
  ASSERT_TRUE(id);
  EXPECT_EQ(fx.last("udm:1").meeting, R"({"room":"r"})");
  EXPECT_EQ(fx.last("udm:1").body, "");
}

TEST(SendDecorated, OpenChannelsOnlyAndOnlyTheEnabledKinds) {
  ActionFixture fx;
  // The kind of conversation is checked before anything is sent, and "ch:1" is refused just like
  // the direct kinds.
  for (const char* conv : {"ch:1", "udm:1", "dm:1"})
    EXPECT_EQ(err(run_op(messaging::send_decorated(*fx.state, conv, "x", "[]", std::nullopt)).error()),
              "message decorations apply to Open channels only");
  EXPECT_TRUE(fx.transport->sent_frames().empty());

  const std::string both = R"([{"kind":"highlight"},{"kind":"spoiler"}])";
  ASSERT_TRUE(run_op(messaging::send_decorated(*fx.state, "open:1", "x", both, std::nullopt)));
  // The message still goes out with its text; the decorations field is left unset, not filled with
  // an empty list.
  EXPECT_FALSE(fx.last("open:1").decorations);  // not cached: no kind enabled

  ConvMeta channel;
  channel.id = "open:1";
  // Enabling one kind filters the list instead of refusing the message: of "highlight" and
  // "spoiler" only the latter is stored, and the reply target is kept beside it.
  channel.decorations_enabled = {"spoiler"};
  fx.state->conv_meta_cache.with([&](auto& cache) { cache["open:1"] = channel; });
  ASSERT_TRUE(run_op(messaging::send_decorated(*fx.state, "open:1", "x", both, "msg:r")));
  EXPECT_EQ(fx.last("open:1").decorations, R"([{"kind":"spoiler"}])");
  EXPECT_EQ(fx.last("open:1").reply_to, "msg:r");
}

}  // namespace
}  // namespace velnor
