// The open-channel commands end to end: two users' programs over real cores, invoked by name as the page
// invokes them, against the protocol test server, which keeps the channels' posts and decides every right.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/gcc_false_alarm.h"
#include "desktop/tests/real_core_shell.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using testing::args;
using testing::json_of;
using testing::json_text;
using testing::RealCoreShells;
using testing::RealDevice;
using Texts = std::vector<std::string>;

// Every create_open_channel and open_dm call in these tests passes this workspace id, so the
// channels and the direct conversations all lie in one workspace.
constexpr const char* kChannelWorkspace = "ws:team";

/// The JSON text of `key` in `object` ("<none>" when absent).
std::string oc_field(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v != nullptr ? json::to_text(*v) : "<none>";
}

/// The values of `key` in each object of the array `list`, as JSON texts.
Texts oc_column(const json::Value& list, std::string_view key) {
  Texts out;
  // The one-element result carries the value itself into the failure message. It begins with "<",
  // which no JSON text does, so it cannot match an expected column by chance.
  if (!list.is_array()) return {"<not an array: " + json::to_text(list) + ">"};
  for (const json::Value& v : list.as_array()) out.push_back(oc_field(v, key));
  return out;
}

/// The messages of a page; each must hold its 27 keys.
json::Value oc_messages(const json::Value& page) {
  const json::Value* m = page.is_object() ? page.find("messages") : nullptr;
  // A page without messages gives a null value, which oc_column then reports as "<not an array:
  // null>".
  if (m == nullptr) return json::Value();
  // EXPECT rather than ASSERT, because an ASSERT returns without a value and so does not compile
  // in a function that returns one.
  for (const json::Value& v : m->as_array()) EXPECT_EQ(v.as_object().size(), 27u) << json::to_text(v);
  return *m;
}

// oc_field and oc_column give JSON texts, so a bare id has to be quoted before it is compared with
// them.
std::string oc_quoted(const std::string& text) { return json::to_text(json::Value(text)); }

/// Alice's new channel, which Bob has joined.
std::string oc_shared_channel(RealDevice& alice, RealDevice& bob, const char* name) {
  // Alice never joins by a call of her own: creating the channel makes her both a member and its
  // owner, as the listing in the first test shows.
  const std::string ch =
      json_text(alice.invoke("create_open_channel", args({{"name", name}, {"workspaceId", kChannelWorkspace}})));
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(ch.rfind("open:", 0), 0u) << ch;
  EXPECT_EQ(bob.invoke("join_open", args({{"conv", ch}})), (ReplyOutcome{true, "null"}));
  return ch;
}

// The four posts are the only ones in the channel and take the sequence numbers 1 to 4. Every
// window below is worked out from those numbers, so a post added between them would shift the
// expected pages.
TEST(OpenChannelCommandsEndToEnd, AChannelItsHistoryBothWaysSearchAndPins) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  const std::string ch = oc_shared_channel(alice, bob, "town");

  json::Value channels = json_of(bob.invoke("list_open_channels"));
  // ASSERT, because the following lines index element 0 and an empty listing must end the test
  // here.
  ASSERT_EQ(oc_column(channels, "id"), Texts{oc_quoted(ch)});
  // The count covers the whole channel record, so a key added to it or dropped from it has to be
  // changed here as well.
  EXPECT_EQ(channels.as_array()[0].as_object().size(), 23u);
  EXPECT_EQ(oc_field(channels.as_array()[0], "memberUsers"), R"(["alice","bob"])");
  EXPECT_EQ(oc_field(channels.as_array()[0], "ownerUserId"), R"("alice")");

  // Posts from both sides, one of them with an attachment.
  const std::string p1 = json_text(alice.invoke("send_message", args({{"conv", ch}, {"body", "first plan"}})));
  const std::string p2 = json_text(bob.invoke("send_message", args({{"conv", ch}, {"body", "second"}})));
  const std::string p3 = json_text(alice.invoke(
      "send_attachment",
      args({{"conv", ch}, {"body", "the file"}, {"attachmentJson", R"({"name":"a.txt"})"}})));
  const std::string p4 = json_text(bob.invoke("send_message", args({{"conv", ch}, {"body", "Third PLAN"}})));
  // In posting order, so all[i] is the post with sequence number i + 1.
  const Texts all = {oc_quoted(p1), oc_quoted(p2), oc_quoted(p3), oc_quoted(p4)};

  // Zero for beforeSeq starts at the newest post, and zero for limit does not mean an empty page:
  // all four posts come back, oldest first.
  json::Value newest = json_of(bob.invoke("open_history", args({{"conv", ch}, {"beforeSeq", 0}, {"limit", 0}})));
  EXPECT_EQ(oc_column(oc_messages(newest), "id"), all);
  EXPECT_EQ(oc_column(oc_messages(newest), "senderUser"), (Texts{R"("alice")", R"("bob")", R"("alice")", R"("bob")"}));
  // Three fields are joined into one text: oldest 1, newest 4 and hasMore false read "14false".
  EXPECT_EQ(oc_field(newest, "oldestSeq") + oc_field(newest, "newestSeq") + oc_field(newest, "hasMore"), "14false");

  // beforeSeq is exclusive and the page is filled from the newer end: below 4 with a limit of 2
  // come posts 3 and 2, handed back as 2, 3. Post 1 is left over, hence hasMore true.
  json::Value older = json_of(alice.invoke("open_history", args({{"conv", ch}, {"beforeSeq", 4}, {"limit", 2}})));
  EXPECT_EQ(oc_column(oc_messages(older), "id"), (Texts{all[1], all[2]}));
  EXPECT_EQ(oc_field(older, "oldestSeq") + oc_field(older, "newestSeq") + oc_field(older, "hasMore"), "23true");
  // The mirror case: afterSeq is exclusive too, so after 1 with a limit of 2 come posts 2 and 3.
  // Here hasMore speaks of the newer side, where post 4 remains.
  json::Value later =
      json_of(alice.invoke("open_history_after", args({{"conv", ch}, {"afterSeq", 1}, {"limit", 2}})));
  EXPECT_EQ(oc_column(oc_messages(later), "id"), (Texts{all[1], all[2]}));
  EXPECT_EQ(oc_field(later, "hasMore"), "true");

  // The radius counts posts on each side of the anchor: p2 has number 2, so radius 1 gives 1, 2
  // and 3. Nothing lies before 1, while 4 still follows 3, which yields "falsetrue".
  json::Value around =
      json_of(bob.invoke("open_context", args({{"conv", ch}, {"anchorId", p2}, {"radius", 1}})));
  EXPECT_EQ(oc_column(oc_messages(around), "id"), (Texts{all[0], all[1], all[2]}));
  EXPECT_EQ(oc_field(around, "anchorId"), oc_quoted(p2));
  EXPECT_EQ(oc_field(around, "hasMoreBefore") + oc_field(around, "hasMoreAfter"), "falsetrue");

  json::Value files = json_of(bob.invoke("open_attachments", args({{"conv", ch}, {"beforeSeq", 0}, {"limit", 0}})));
  EXPECT_EQ(oc_column(oc_messages(files), "id"), Texts{all[2]});
  // The attachment travels as a string that holds JSON, not as a nested object, so the expected
  // text is the quoted and escaped form of what was sent.
  EXPECT_EQ(oc_column(oc_messages(files), "attachment"), Texts{oc_quoted(R"({"name":"a.txt"})")});

  // Null and the empty string must both be taken as naming no particular channel.
  for (const char* conv : {"null", R"("")"}) {
    // The payload is joined by hand because conv is already a piece of JSON here; as an ordinary
    // string argument, null would be sent as the word in quotes.
    json::Value hits = json_of(bob.invoke("search_open", std::string(R"({"query":"plan","conv":)") + conv + "}"));
    // The search ignores case: "plan" finds both "first plan" and "Third PLAN", and the hits come
    // in posting order.
    EXPECT_EQ(oc_column(hits, "id"), (Texts{all[0], all[3]})) << conv;
    EXPECT_EQ(oc_column(hits, "conversation"), (Texts{oc_quoted(ch), oc_quoted(ch)}));
  }
  // This payload leaves conv out altogether, which is accepted as well. Finding nothing is a
  // success with an empty list, not an error.
  EXPECT_EQ(alice.invoke("search_open", R"({"query":"nothing like it"})"), (ReplyOutcome{true, "[]"}));

  // Pins: the owner pins, a plain member may not.
  EXPECT_EQ(alice.invoke("pin_message", args({{"conv", ch}, {"messageId", p2}})), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(bob.invoke("pin_message", args({{"conv", ch}, {"messageId", p1}})),
            (ReplyOutcome{false, "not a moderator"}));
  // Bob may read the pins though he may not set them, and p1, which he was refused, is not among
  // them.
  EXPECT_EQ(oc_column(json_of(bob.invoke("list_pinned", args({{"conv", ch}}))), "id"), Texts{all[1]});
  EXPECT_EQ(alice.invoke("unpin_message", args({{"conv", ch}, {"messageId", p2}})), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(bob.invoke("list_pinned", args({{"conv", ch}})), (ReplyOutcome{true, "[]"}));
}

// The steps depend on the roles in force at the time. Bob goes from member to moderator, back to
// member and at last to owner, while Alice is owner until the hand-over leaves her an admin. A
// step moved across one of these changes would meet another answer.
TEST(OpenChannelCommandsEndToEnd, ModerationThePublicViewDecorationsAndTheHandOver) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  const std::string ch = oc_shared_channel(alice, bob, "mods");
  // Builds a payload that starts with this channel's conv and adds the given keys in order. Calls
  // about another conversation use args instead, since this would put in the wrong conv.
  const auto on = [&](std::initializer_list<std::pair<const char*, json::Value>> rest) {
    json::Value::Object o{json::Member{"conv", json::Value(ch)}};
    for (auto& [k, v] : rest) o.push_back(json::Member{k, v});
    return json::to_text(json::Value(std::move(o)));
  };
  // A command with nothing to report answers with the JSON text null.
  const ReplyOutcome done{true, "null"};
  const ReplyOutcome not_admin{false, "not a channel admin"};

  // Each change by the owner, each refused to the plain member.
  const std::pair<const char*, std::string> changes[] = {
      {"set_channel_mode", on({{"modsOnly", true}, {"threadOnly", false}, {"meetingGated", false}})},
      {"set_channel_slow_mode", on({{"slowModeSecs", 30}})},
      {"set_channel_role", on({{"userId", "bob"}, {"role", "moderator"}})},
  };
  // Bob tries each change before Alice makes it, and the role change stands last in the table.
  // Were it earlier, Bob would make his later attempts as a moderator and no longer as a plain
  // member.
  for (const auto& [command, payload] : changes) {
    EXPECT_EQ(bob.invoke(command, payload), not_admin) << command;
    EXPECT_EQ(alice.invoke(command, payload), done) << command;
  }
  // The refused role changes nothing: Bob is still the moderator that the table made him, or his
  // mute below would fail.
  EXPECT_EQ(alice.invoke("set_channel_role", on({{"userId", "bob"}, {"role", "overlord"}})),
            (ReplyOutcome{false, "unknown role"}));
  EXPECT_EQ(alice.invoke("set_channel_role", args({{"conv", "open:unknown"}, {"userId", "bob"}, {"role", "member"}})),
            (ReplyOutcome{false, "request refused (set channel role)"}))
      << "a refusal without a reason names the operation";
  // Bob moderates now: he mutes and unmutes; a mute by nobody's right is refused.
  EXPECT_EQ(bob.invoke("mute_member", on({{"userId", "alice"}, {"durationSecs", 60}, {"reason", ""}})), done);
  EXPECT_EQ(bob.invoke("unmute_member", on({{"userId", "alice"}})), done);
  // Taking the role back is what turns the next mute, the same kind of call that has just
  // succeeded, into a refusal.
  EXPECT_EQ(alice.invoke("set_channel_role", on({{"userId", "bob"}, {"role", "member"}})), done);
  EXPECT_EQ(bob.invoke("mute_member", on({{"userId", "alice"}, {"durationSecs", 60}, {"reason", "x"}})),
            (ReplyOutcome{false, "not a moderator"}));

  // The public view: switched on by the owner, read back by the member.
  EXPECT_EQ(bob.invoke("set_public_view", on({{"enabled", true}})), not_admin);
  json::Value view = json_of(alice.invoke("set_public_view", on({{"enabled", true}})));
  // The size is tested only after is_array holds, and the ASSERT guards the two index accesses
  // that follow.
  ASSERT_TRUE(view.is_array() && view.as_array().size() == 2) << json::to_text(view);
  EXPECT_EQ(json::to_text(view.as_array()[0]), "true");
  // The second element is only required not to be empty; its exact text is left open.
  EXPECT_NE(json::to_text(view.as_array()[1]), R"("")");
  // Whole values are compared, so Bob must read the same second element that Alice was given, not
  // just the flag.
  EXPECT_EQ(json_of(bob.invoke("get_public_view", on({}))), view);

  // Decorations: into the channel, never into an encrypted conversation.
  EXPECT_EQ(bob.invoke("set_channel_decorations", on({{"enabledKinds", json::Value::Array{"flare"}}})), not_admin);
  EXPECT_EQ(alice.invoke("set_channel_decorations", on({{"enabledKinds", json::Value::Array{"flare"}}})), done);
  // A script the server's checks refuse is answered with the check's code, and the channel keeps none.
  EXPECT_EQ(alice.invoke("set_channel_decoration_script", on({{"scriptJson", "{}"}})), (ReplyOutcome{false, "bad_json"}));
  // This script is accepted, and its text is read back from the channel record at the end of the
  // test.
  EXPECT_EQ(alice.invoke("set_channel_decoration_script", on({{"scriptJson", R"({"version":1,"rules":[]})"}})), done);
  const std::string decorated =
      json_text(alice.invoke("send_decorated", on({{"body", "shiny"}, {"decorationsJson", "not json"}})));
  // Decorations that are not JSON do not stop the post: it is sent and gets an id all the same.
  EXPECT_EQ(decorated.rfind("msg:", 0), 0u) << decorated;
  // Decorating a single message asks for a moderator, whereas the channel's own decoration
  // settings above ask for an admin.
  EXPECT_EQ(bob.invoke("set_message_decorations", on({{"messageId", decorated}, {"decorationsJson", "[]"}})),
            (ReplyOutcome{false, "not a moderator"}));
  EXPECT_EQ(alice.invoke("set_message_decorations", on({{"messageId", decorated}, {"decorationsJson", "[]"}})), done);
  const std::string dm = json_text(alice.invoke("open_dm", args({{"peer", "bob"}, {"workspaceId", kChannelWorkspace}})));
  // Body and decorations are acceptable here, so the kind of the conversation alone decides the
  // refusal.
  EXPECT_EQ(alice.invoke("send_decorated", args({{"conv", dm}, {"body", "shiny"}, {"decorationsJson", "[]"}})),
            (ReplyOutcome{false, "message decorations apply to Open channels only"}));

  // The hand-over: only the owner; the former owner keeps the role asked for.
  EXPECT_EQ(bob.invoke("transfer_channel_ownership", on({{"userId", "bob"}, {"retainRole", ""}})),
            (ReplyOutcome{false, "not the channel owner"}));
  // The reply is the former owner's user id as a JSON string.
  EXPECT_EQ(alice.invoke("transfer_channel_ownership", on({{"userId", "bob"}, {"retainRole", "admin"}})),
            (ReplyOutcome{true, R"("alice")"}));
  json::Value channels = json_of(alice.invoke("list_open_channels"));
  ASSERT_EQ(oc_column(channels, "id"), Texts{oc_quoted(ch)});
  // A reference into `channels`, which has to outlive it.
  const json::Value& meta = channels.as_array()[0];
  // The new owner is not listed among the admins; Alice is, because the hand-over asked for
  // "admin" as her retained role.
  EXPECT_EQ(oc_field(meta, "ownerUserId") + oc_field(meta, "channelAdmins"), R"("bob"["alice"])");
  // The settings made earlier survive the hand-over. Joined, they read true, 30, true, ["flare"]
  // and the script as a quoted string with its inner quotes escaped.
  EXPECT_EQ(oc_field(meta, "modsOnly") + oc_field(meta, "slowModeSecs") + oc_field(meta, "hasPublicView") +
                oc_field(meta, "decorationsEnabled") + oc_field(meta, "decorationScript"),
            R"(true30true["flare"]"{\"version\":1,\"rules\":[]}")");
}

TEST(OpenChannelCommandsEndToEnd, DisappearingMessagesInADmAndNotInAChannel) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  const std::string ch = oc_shared_channel(alice, bob, "timers");
  EXPECT_EQ(alice.invoke("set_expire_timer", args({{"conv", ch}, {"expireAfterMs", 1000}})),
            (ReplyOutcome{false, "disappearing messages apply to Secure conversations only"}));

  const std::string dm = json_text(alice.invoke("open_dm", args({{"peer", "bob"}, {"workspaceId", kChannelWorkspace}})));
  // The timer and the message below are sent in this conversation, so the test ends here if its
  // gate does not open.
  ASSERT_TRUE(alice.open_send_gate(dm));
  // A conversation without a timer answers 0.
  EXPECT_EQ(alice.invoke("expire_timer", args({{"conv", dm}})), (ReplyOutcome{true, "0"}));
  // Setting the timer is itself a message in the conversation, which is why the command answers
  // with a message id.
  const std::string timer = json_text(alice.invoke("set_expire_timer", args({{"conv", dm}, {"expireAfterMs", 1}})));
  EXPECT_EQ(timer.rfind("msg:", 0), 0u) << timer;
  EXPECT_EQ(alice.invoke("expire_timer", args({{"conv", dm}})), (ReplyOutcome{true, "1"}));

  const std::string gone = json_text(alice.invoke("send_message", args({{"conv", dm}, {"body", "gone soon"}})));
  // The message was sent under a timer of 1 ms, so 20 ms later its time is surely over.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  json::Value purged = json_of(alice.invoke("purge_expired"));
  ASSERT_TRUE(purged.is_array()) << json::to_text(purged);
  // A purged entry is a pair of conversation id and message id, in that order.
  const std::string pair = json::to_text(json::Value(json::Value::Array{dm, gone}));
  bool listed = false;
  // It is enough that the pair is among the entries; their number and order are not fixed here.
  for (const json::Value& p : purged.as_array()) listed = listed || json::to_text(p) == pair;
  EXPECT_TRUE(listed) << json::to_text(purged);
  EXPECT_EQ(alice.invoke("purge_expired"), (ReplyOutcome{true, "[]"})) << "each message is purged once";
}

/// Waits until `d` polls a "message" event of `conv` whose `key` is `value`; whether it came.
bool oc_heard(RealDevice& d, const std::string& conv, std::string_view key, const std::string& value) {
  // text_of is compared with plain text, so `value` is given without the JSON quotes that oc_field
  // would add.
  return d
      .poll_until([&](const json::Value& e) {
        return testing::kind_of(e) == "message" && testing::text_of(e, "conversation") == conv &&
               testing::text_of(e, key) == value;
      })
      .has_value();
}

/// The action of the next "post_rejected:" notice `d` polls for `conv` ("<none>" when none comes).
std::string oc_refusal(RealDevice& d, const std::string& conv) {
  // Only the prefix is matched, so the caller gets the full action with the server's reason behind
  // the colon and can compare the wording.
  auto e = d.poll_until([&](const json::Value& v) {
    return testing::kind_of(v) == "membership" && testing::text_of(v, "conversation") == conv &&
           testing::text_of(v, "action").rfind("post_rejected:", 0) == 0;
  });
  return e ? testing::text_of(*e, "action") : "<none>";
}

/// The bodies of the newest messages of `conv` that `d` reads.
Texts oc_bodies(RealDevice& d, const std::string& conv) {
  // A limit of 100 is well above the handful of posts a test here makes, so one page holds the
  // whole channel.
  json::Value page = json_of(d.invoke("open_history", args({{"conv", conv}, {"beforeSeq", 0}, {"limit", 100}})));
  Texts out;
  // The copy has a name because the loop below walks a reference into it; over a temporary, that
  // reference could dangle before the first step.
  const json::Value messages = oc_messages(page);
  for (const json::Value& m : messages.as_array()) out.push_back(testing::text_of(m, "body"));
  return out;
}

/// The bodies of the replies of the thread of `root`, and the count its root shows, as "count: bodies".
std::string oc_thread(RealDevice& d, const std::string& conv, const std::string& root) {
  json::Value thread = json_of(d.invoke("open_thread", args({{"conv", conv}, {"rootId", root}})));
  // For two replies the result is "2: first reply second reply", and for a thread without any it
  // is "0:". The count comes from the root's marks and the bodies from the reply list, so a
  // disagreement between the two shows.
  std::string out = oc_field(testing::member(thread, "rootMarks"), "replies") + ":";
  // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Wrestrict")
  for (const json::Value& m : testing::member(thread, "replies").as_array()) out += " " + testing::text_of(m, "body");
  VELNOR_GCC_FALSE_ALARM_END
  return out;
}

// One channel is carried through all the steps, and the later expectations count on the earlier
// ones: which of Bob's posts were refused, what Carol deleted, and which posts have left the
// thread or the channel.
TEST(OpenChannelCommandsEndToEnd, ThreadsThePostingRulesAndPostsMoved) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  RealDevice& carol = net.first_device("carol");
  const std::string ch = oc_shared_channel(alice, bob, "rules");
  EXPECT_EQ(carol.invoke("join_open", args({{"conv", ch}})), (ReplyOutcome{true, "null"}));
  json_of(carol.invoke("sync_conversations"));  // her program lists the channel she joined, as the window does
  // Returns the id of the new post. A post the server refuses still returns here; the refusal
  // arrives later as a notice, which oc_refusal waits for.
  const auto say = [&](RealDevice& d, const std::string& body) {
    return json_text(d.invoke("send_message", args({{"conv", ch}, {"body", body}})));
  };
  const auto answer = [&](RealDevice& d, const std::string& root, const std::string& body) {
    return json_text(d.invoke("send_reply", args({{"conv", ch}, {"body", body}, {"replyTo", root}})));
  };

  // A thread: its root counts the replies, and the thread holds them.
  const std::string root = say(alice, "the root");
  answer(bob, root, "first reply");
  const std::string second = answer(carol, root, "second reply");
  // The thread is read only after Alice has heard the last reply, so that its arrival cannot race
  // with the reading.
  ASSERT_TRUE(oc_heard(alice, ch, "body", "second reply"));
  EXPECT_EQ(oc_thread(alice, ch, root), "2: first reply second reply");

  // Slow mode lets a plain member write once per interval; the refusal is the server's own words.
  const ReplyOutcome done{true, "null"};
  EXPECT_EQ(alice.invoke("set_channel_slow_mode", args({{"conv", ch}, {"slowModeSecs", 60}})), done);
  // Bob's earlier reply was written before slow mode came on and does not count against him: this
  // post goes through, as Carol's hearing it later proves.
  const std::string one = say(bob, "one");
  say(bob, "two");
  EXPECT_EQ(oc_refusal(bob, ch), "post_rejected:slow mode is on: one message every 60 seconds");
  // Slow mode is switched off first, so that the next refusal can come only from the mute.
  EXPECT_EQ(alice.invoke("set_channel_slow_mode", args({{"conv", ch}, {"slowModeSecs", 0}})), done);
  // Muted, then blocked: each post refused, in words.
  EXPECT_EQ(alice.invoke("mute_member", args({{"conv", ch}, {"userId", "bob"}, {"durationSecs", 0}, {"reason", ""}})),
            done);
  say(bob, "three");
  EXPECT_EQ(oc_refusal(bob, ch), "post_rejected:you are muted in this channel");
  // The mute has not been lifted, yet the next refusal speaks of membership: for a blocked user
  // that reason comes before the mute.
  EXPECT_EQ(alice.invoke("block_open_member", args({{"conv", ch}, {"userId", "bob"}})), done);
  say(bob, "four");
  EXPECT_EQ(oc_refusal(bob, ch), "post_rejected:you are not a member of this channel");
  EXPECT_EQ(json::to_text(json_of(alice.invoke("list_blocked_open_members", args({{"conv", ch}})))), R"(["bob"])");

  // Carol, made a moderator, removes Bob's post.
  EXPECT_EQ(alice.invoke("set_channel_role", args({{"conv", ch}, {"userId", "carol"}, {"role", "moderator"}})), done);
  // Carol deletes this post by its id, so she first waits until it has reached her.
  ASSERT_TRUE(oc_heard(carol, ch, "body", "one"));
  // Her program learns her role from the server's notice, with no listing read again.
  ASSERT_TRUE(carol.poll_until([&](const json::Value& e) {
    return testing::kind_of(e) == "membership" && testing::text_of(e, "conversation") == ch &&
           testing::text_of(e, "action") == "role_set:moderator";
  }));
  json_text(carol.invoke("delete_message", args({{"conv", ch}, {"target", one}})));
  // A deletion arrives as a message event too, with the id of the removed post under deleteTarget.
  ASSERT_TRUE(oc_heard(alice, ch, "deleteTarget", one));
  // "two", "three" and "four" were refused and "one" was deleted; the deletion itself does not
  // show as a post.
  EXPECT_EQ(oc_bodies(alice, ch), (Texts{"the root", "first reply", "second reply"}));

  // A stray post gathered into the thread, then the thread released.
  const std::string stray = say(carol, "a stray answer");
  ASSERT_TRUE(oc_heard(alice, ch, "body", "a stray answer"));
  json::Value gathered = json_of(alice.invoke(
      "consolidate_thread", args({{"conv", ch}, {"messageIds", json::Value::Array{stray}}, {"rootId", root}, {"note", ""}})));
  // The answer holds the root, the ids taken in, and their number, here 1.
  EXPECT_EQ(json::to_text(gathered), "[" + oc_quoted(root) + ",[" + oc_quoted(stray) + "],1]");
  // The count rises from 2 to 3, and the gathered post stands after the replies that were there
  // before.
  EXPECT_EQ(oc_thread(alice, ch, root), "3: first reply second reply a stray answer");
  // The answer is the number of replies set free. They leave the thread but not the channel, as
  // the bodies read further down show.
  EXPECT_EQ(alice.invoke("release_focus_thread", args({{"conv", ch}, {"rootId", root}})), (ReplyOutcome{true, "3"}));
  EXPECT_EQ(oc_thread(alice, ch, root), "0:");

  // Carol's second reply rerouted into another channel, then that channel merged back.
  const std::string other =
      json_text(alice.invoke("create_open_channel", args({{"name", "elsewhere"}, {"workspaceId", kChannelWorkspace}})));
  // With toReplyTo empty and asThread false, the post lands in the other channel without a thread.
  json::Value moved = json_of(alice.invoke(
      "reroute_messages", args({{"conv", ch}, {"toConv", other}, {"messageIds", json::Value::Array{second}},
                                {"note", ""}, {"toReplyTo", ""}, {"asThread", false}})));
  EXPECT_EQ(json::to_text(moved), "[[" + oc_quoted(second) + "],1,\"\"]");
  EXPECT_EQ(oc_bodies(alice, other), Texts{"second reply"});
  // The post was moved, not copied: it is gone from the first channel.
  EXPECT_EQ(oc_bodies(alice, ch), (Texts{"the root", "first reply", "a stray answer"}));
  // conv is the channel that is emptied and toConv the one that receives. The answer starts with
  // the receiving channel's name and the number of posts moved, 1.
  json::Value merged = json_of(alice.invoke("merge_channels", args({{"conv", other}, {"toConv", ch}, {"name", ""}, {"note", ""}})));
  EXPECT_EQ(json::to_text(merged), R"(["rules",1,0])");
  // The post does not return to its old place before the stray answer; it is added at the end.
  EXPECT_EQ(oc_bodies(alice, ch), (Texts{"the root", "first reply", "a stray answer", "second reply"}));
  // The emptied channel can still be read and gives a page without messages.
  EXPECT_EQ(oc_bodies(alice, other), Texts{});
}

}  // namespace
}  // namespace velnor::desktop
