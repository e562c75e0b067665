// The open-channel operations against the scripted transport: the exact request bytes, the errors of the
// exchange with each operation's label, which frame is the answer (a frame about another channel, member
// or message stays in the stash, in place, and is applied as a push afterwards), and the local effects of
// rename, transfer and the decoration settings.

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/local_state.h"
#include "core/api/open_channel.h"
#include "core/api/open_history.h"
#include "core/events/server_push.h"
#include "core/tests/event_test_support.h"
#include "core/tests/op_test_support.h"
#include "crypto/tests/test_hex.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::drain_events;
using testing::empty_frame;
using testing::end_of_stream;
using testing::ev;
using testing::EventFixture;
using testing::frame_of;
using testing::op;
using testing::Operation;
using testing::outcome;
using testing::run_op;
using testing::stash_seqs;
namespace oc = api::open_channel;
namespace msg = api::messaging;
using crypto::testing::hex;
using Strings = std::vector<std::string>;

/// An Operation that also fails when the result is not `want`.
template <class Run, class T>
Operation gives(Run run, T want) {
  // The lambda keeps its own copies of `run` and `want`, so a table row can hold the Operation
  // after the arguments to `gives` are gone. Whatever `run` itself captures by reference still has
  // to outlive the row.
  return [run, want](CoreState& s) {
    auto r = run_op(run(s));
    // The error is handled first because `*r` may be read only when the result holds a value. A
    // failed operation therefore reports its own text, as with `op`, and the fixed text below
    // stands for a success with the wrong value.
    if (!r) return core_error_text(r.error());
    // The whole result is compared. With `want` "N", a rename that gave back the requested "n"
    // would return the fixed text, and the caller's comparison with an empty outcome would fail on
    // it.
    return *r == want ? std::string() : std::string("an unexpected result");
  };
}

using testing::entry;

// Compares the whole request with a hex text, so a default value written out, a field in another
// place or a wrong length fails the row. The bytes read as key, length and body. For leaving "c",
// 9a03 is the varint 410 = 51 * 8 + 2, that is field 51 with wire type 2; 03 is the length, and
// 0a0163 is field 1 holding the one byte 0x63.
TEST(OpenChannelRequests, ExactBytesWithDefaultsLeftOut) {
  struct Case {
    const char* name;
    Operation run;
    // Must be of the kind the operation waits for, which is not always named after it: unmute is
    // answered by MemberMuted, unblock by OpenMemberBlocked, unpin by MessagePinned and leave by
    // OpenMemberRemoved.
    testing::ScriptItem reply;
    // Hex of the complete frame. The spaces set key, length and fields apart for the reader and
    // are removed before the comparison.
    std::string bytes;
  };
  // The row without kinds captures this vector by reference, so it has to stay alive until the
  // loop below has run that row.
  const Strings none;
  // In the mute row with a reason, 0f is the length 15: 3 bytes each for channel, member and
  // duration, and 6 for the reason. The duration is 18, field 3 as a varint, then ac02: 0x2c + 2 *
  // 128 = 300. With 0 and no reason both fields vanish and the length falls to 06. False flags
  // vanish too, so the mode row goes from field 2 (1001) straight to field 4 (2001). Lists keep
  // their repeats, hence 1a016d twice in the first reroute row.
  const std::vector<Case> cases = {
      // Lifecycle and administration.
      {"list: an empty body", op([](CoreState& s) { return oc::list_open_channels(s); }),
       frame_of(proto::OpenChannelList{}), "7a 00"},
      {"leave", op([](CoreState& s) { return oc::leave_open_channel(s, "c"); }), frame_of(proto::OpenMemberRemoved{}),
       "9a03 03 0a0163"},
      {"rename", op([](CoreState& s) { return oc::rename_channel(s, "c", "n"); }), frame_of(proto::ChannelRenamed{}),
       "ea07 06 0a0163 12016e"},
      {"archive", op([](CoreState& s) { return oc::set_open_channel_archived(s, "c", true); }),
       frame_of(proto::OpenChannelArchivedSet{}), "fa02 05 0a0163 1001"},
      {"unarchive: field 1 alone", op([](CoreState& s) { return oc::set_open_channel_archived(s, "c", false); }),
       frame_of(proto::OpenChannelArchivedSet{}), "fa02 03 0a0163"},
      {"admission", op([](CoreState& s) { return oc::set_open_channel_admission(s, "c", "open"); }),
       frame_of(proto::OpenChannelAdmissionSet{}), "9203 09 0a0163 12046f70656e"},
      {"empty admission: field 1 alone", op([](CoreState& s) { return oc::set_open_channel_admission(s, "c", ""); }),
       frame_of(proto::OpenChannelAdmissionSet{}), "9203 03 0a0163"},
      {"auto-join off: field 1 alone", op([](CoreState& s) { return oc::set_open_channel_auto_join(s, "c", false); }),
       frame_of(proto::OpenChannelAutoJoinSet{}), "8a04 03 0a0163"},
      {"auto-join on", op([](CoreState& s) { return oc::set_open_channel_auto_join(s, "c", true); }),
       frame_of(proto::OpenChannelAutoJoinSet{}), "8a04 05 0a0163 1001"},
      {"transfer without policy", op([](CoreState& s) { return oc::transfer_open_channel(s, "c", "w", ""); }),
       frame_of(proto::OpenChannelTransferred{}), "d205 06 0a0163 120177"},
      {"transfer with policy", op([](CoreState& s) { return oc::transfer_open_channel(s, "c", "w", "p"); }),
       frame_of(proto::OpenChannelTransferred{}), "d205 09 0a0163 120177 1a0170"},
      {"add member", op([](CoreState& s) { return oc::add_open_member(s, "c", "u"); }),
       frame_of(proto::OpenMemberAdded{}), "8a03 06 0a0163 120175"},
      {"remove member", op([](CoreState& s) { return oc::remove_open_member(s, "c", "u"); }),
       frame_of(proto::OpenMemberRemoved{}), "f202 06 0a0163 120175"},
      // Moderation.
      {"mute for 0 without reason: fields 1 and 2", op([](CoreState& s) { return oc::mute_member(s, "c", "u", 0, ""); }),
       frame_of(proto::MemberMuted{}), "b204 06 0a0163 120175"},
      {"mute for 300 with reason", op([](CoreState& s) { return oc::mute_member(s, "c", "u", 300, "spam"); }),
       frame_of(proto::MemberMuted{}), "b204 0f 0a0163 120175 18ac02 22047370616d"},
      {"unmute", op([](CoreState& s) { return oc::unmute_member(s, "c", "u"); }), frame_of(proto::MemberMuted{}),
       "ba04 06 0a0163 120175"},
      {"block", op([](CoreState& s) { return oc::block_open_member(s, "c", "u"); }),
       frame_of(proto::OpenMemberBlocked{}), "a203 06 0a0163 120175"},
      {"unblock", op([](CoreState& s) { return oc::unblock_open_member(s, "c", "u"); }),
       frame_of(proto::OpenMemberBlocked{}), "aa03 06 0a0163 120175"},
      {"list blocked", op([](CoreState& s) { return oc::list_blocked_open_members(s, "c"); }),
       frame_of(proto::BlockedOpenMembers{}), "b203 03 0a0163"},
      {"role", op([](CoreState& s) { return oc::set_channel_role(s, "c", "u", "mod"); }),
       frame_of(proto::ChannelRoleSet{}), "aa04 0b 0a0163 120175 1a036d6f64"},
      {"mode: mods-only and meeting-gated give fields 1, 2 and 4",
       op([](CoreState& s) { return oc::set_channel_mode(s, "c", true, false, true); }),
       frame_of(proto::ChannelModeSet{}), "c204 07 0a0163 1001 2001"},
      {"mode all off: field 1 alone", op([](CoreState& s) { return oc::set_channel_mode(s, "c", false, false, false); }),
       frame_of(proto::ChannelModeSet{}), "c204 03 0a0163"},
      {"slow mode 0: field 1 alone", op([](CoreState& s) { return oc::set_channel_slow_mode(s, "c", 0); }),
       frame_of(proto::ChannelSlowModeSet{}), "ca04 03 0a0163"},
      {"slow mode 30", op([](CoreState& s) { return oc::set_channel_slow_mode(s, "c", 30); }),
       frame_of(proto::ChannelSlowModeSet{}), "ca04 05 0a0163 101e"},
      {"ownership", op([](CoreState& s) { return oc::transfer_channel_ownership(s, "c", "u", "admin"); }),
       frame_of(proto::ChannelOwnershipTransferred{}), "d207 0d 0a0163 120175 1a0561646d696e"},
      // Pins, search and threads.
      {"list pinned", op([](CoreState& s) { return oc::list_pinned(s, "c"); }), frame_of(proto::PinnedMessages{}),
       "e204 03 0a0163"},
      {"pin", op([](CoreState& s) { return oc::pin_message(s, "c", "m"); }), frame_of(proto::MessagePinned{}),
       "d204 06 0a0163 12016d"},
      {"unpin", op([](CoreState& s) { return oc::unpin_message(s, "c", "m"); }), frame_of(proto::MessagePinned{}),
       "da04 06 0a0163 12016d"},
      {"search everywhere: field 1 alone", op([](CoreState& s) { return oc::search_open(s, "q", std::nullopt); }),
       frame_of(proto::OpenSearchResults{}), "8a01 03 0a0171"},
      {"search one channel: fields 1 and 3", op([](CoreState& s) { return oc::search_open(s, "q", "c"); }),
       frame_of(proto::OpenSearchResults{}), "8a01 06 0a0171 1a0163"},
      {"merge without note", op([](CoreState& s) { return oc::merge_channels(s, "c", "d", "n", ""); }),
       frame_of(proto::ChannelsMerged{}), "da07 09 0a0163 120164 1a016e"},
      {"reroute: fields 1 to 3, ids in order with duplicates",
       op([](CoreState& s) { return oc::reroute_messages(s, "c", "d", {"m", "m"}, "", "", false); }),
       frame_of(proto::MessagesRerouted{}), "da06 0c 0a0163 120164 1a016d 1a016d"},
      {"reroute as a thread with note and reply target",
       op([](CoreState& s) { return oc::reroute_messages(s, "c", "d", {"m"}, "x", "r", true); }),
       frame_of(proto::MessagesRerouted{}), "da06 11 0a0163 120164 1a016d 220178 2a0172 3001"},
      {"consolidate", op([](CoreState& s) { return oc::consolidate_thread(s, "c", {"a", "b"}, "r", ""); }),
       frame_of(proto::ThreadConsolidated{}), "fa06 0c 0a0163 120161 120162 1a0172"},
      {"focus on", op([](CoreState& s) { return oc::set_focus_mode(s, "c", true); }), frame_of(proto::FocusModeSet{}),
       "8207 05 0a0163 1001"},
      {"focus off: field 1 alone", op([](CoreState& s) { return oc::set_focus_mode(s, "c", false); }),
       frame_of(proto::FocusModeSet{}), "8207 03 0a0163"},
      {"release focus thread", op([](CoreState& s) { return oc::release_focus_thread(s, "c", "r"); }),
       frame_of(proto::FocusThreadReleased{}), "8a07 06 0a0163 120172"},
      // Decorations and the public view.
      {"get public view", op([](CoreState& s) { return oc::get_public_view(s, "c"); }),
       frame_of(proto::PublicViewState{}), "a206 03 0a0163"},
      {"public view on", op([](CoreState& s) { return oc::set_public_view(s, "c", true); }),
       frame_of(proto::PublicViewState{}), "9a06 05 0a0163 1001"},
      {"public view off: field 1 alone", op([](CoreState& s) { return oc::set_public_view(s, "c", false); }),
       frame_of(proto::PublicViewState{}), "9a06 03 0a0163"},
      {"no kinds: field 1 alone", op([&](CoreState& s) { return oc::set_channel_decorations(s, "c", none); }),
       frame_of(proto::ChannelDecorationsSet{}), "ea05 03 0a0163"},
      {"kinds in the given order, unchecked",
       op([](CoreState& s) { return oc::set_channel_decorations(s, "c", {"flare", "label"}); }),
       frame_of(proto::ChannelDecorationsSet{}), "ea05 11 0a0163 1205666c617265 12056c6162656c"},
      {"script sent as it is", op([](CoreState& s) { return oc::set_channel_decoration_script(s, "c", "{}"); }),
       frame_of(proto::ChannelDecorationScriptSet{}), "f205 07 0a0163 12027b7d"},
      {"message decorations", op([](CoreState& s) { return oc::set_message_decorations(s, "c", "m", "[]"); }),
       frame_of(proto::MessageDecorationsSet{}), "aa06 0a 0a0163 12016d 1a025b5d"},
      // History, attachment and context pages.
      {"newest page", op([](CoreState& s) { return msg::open_history(s, "c", 0, 0); }),
       frame_of(proto::OpenHistory{"c"}), "8201 03 0a0163"},
      {"page before 5, 20 at most", op([](CoreState& s) { return msg::open_history(s, "c", 5, 20); }),
       frame_of(proto::OpenHistory{"c"}), "8201 07 0a0163 1005 1814"},
      {"page after 9: the bound in field 4", op([](CoreState& s) { return msg::open_history_after(s, "c", 9, 1); }),
       frame_of(proto::OpenHistory{"c"}), "8201 07 0a0163 1801 2009"},
      {"attachment page", op([](CoreState& s) { return msg::open_attachments(s, "c", 5, 2); }),
       frame_of(proto::OpenAttachments{{"c"}}), "9206 07 0a0163 1005 1802"},
      {"context", op([](CoreState& s) { return msg::open_context(s, "c", "m", 3); }),
       frame_of(proto::OpenContext{"c"}), "8205 08 0a0163 12016d 1803"},
  };
  // The fixture is made anew for each row, so that frames sent, queued or stashed by one operation
  // cannot reach the checks of the next.
  for (const Case& c : cases) {
    CoreFixture fx;
    // The reply has to be scripted before the run, because the operation sends its request and
    // waits for the answer in one go.
    fx.transport->on_send({c.reply});
    EXPECT_EQ(c.run(*fx.state), "") << c.name;
    // ASSERT rather than EXPECT, since the byte check below indexes the first frame. A failure
    // here leaves the test, so the rows after it do not run. The count also shows that the
    // operation sends nothing besides its request.
    ASSERT_EQ(fx.transport->sent_bytes().size(), 1u) << c.name;
    // The row is const and std::erase works in place, so the spaces are removed from a copy.
    std::string want = c.bytes;
    std::erase(want, ' ');
    EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), want) << c.name;
    EXPECT_EQ(fx.transport->queued(), 0u) << c.name << ": the reply is consumed";
    // The one frame that arrived was the answer, so the wait had nothing to set aside. A reply
    // wrongly taken for a push would turn up here.
    EXPECT_TRUE(stash_seqs(*fx.state).empty()) << c.name;
  }
}

// For every waiting operation: its label in the refusal and end-of-link texts, a refusal's own reason, and
// (for replies that carry one) the reply's error text. Frames read before the end are put back in order.
TEST(OpenChannelReplies, RefusalsEndOfLinkAndErrorFields) {
  struct Case {
    Operation run;
    // The name the operation gives its exchange. It ends up in two texts, for pinning `request
    // refused (pin message)` and `transport error: closed awaiting pin message`. Both history
    // operations use `open history`.
    std::string label;
    // Has no value for the channel list, the search and the history, attachment and context pages;
    // the last check is skipped for those rows.
    std::optional<InboundFrame> failed;  // a reply whose error is "nope"
  };
  // The failed replies name the same channel as the request and, where the request names one, the
  // same member, message or thread. With another target the wait would take the reply for a push
  // and go on reading, and its error text would not be reached.
  const std::vector<Case> cases = {
      {op([](CoreState& s) { return oc::list_open_channels(s); }), "open channels", std::nullopt},
      {op([](CoreState& s) { return oc::leave_open_channel(s, "c"); }), "leave open channel",
       frame_of(proto::OpenMemberRemoved{"c", "", "nope"})},
      {op([](CoreState& s) { return oc::rename_channel(s, "c", "n"); }), "rename channel",
       frame_of(proto::ChannelRenamed{"c", "n", "nope"})},
      {op([](CoreState& s) { return oc::set_open_channel_archived(s, "c", true); }), "set open channel archived",
       frame_of(proto::OpenChannelArchivedSet{"c", true, "nope"})},
      {op([](CoreState& s) { return oc::set_open_channel_admission(s, "c", "a"); }), "set open channel admission",
       frame_of(proto::OpenChannelAdmissionSet{"c", "a", "nope"})},
      {op([](CoreState& s) { return oc::set_open_channel_auto_join(s, "c", true); }), "set open channel auto-join",
       frame_of(proto::OpenChannelAutoJoinSet{"c", true, "nope"})},
      {op([](CoreState& s) { return oc::transfer_open_channel(s, "c", "w", "p"); }), "transfer open channel",
       frame_of(proto::OpenChannelTransferred{"c", "w", {"u"}, {}, "nope"})},
      {op([](CoreState& s) { return oc::add_open_member(s, "c", "u"); }), "add open member",
       frame_of(proto::OpenMemberAdded{"c", "u", "nope"})},
      {op([](CoreState& s) { return oc::remove_open_member(s, "c", "u"); }), "remove open member",
       frame_of(proto::OpenMemberRemoved{"c", "u", "nope"})},
      {op([](CoreState& s) { return oc::mute_member(s, "c", "u", 1, ""); }), "mute member",
       frame_of(proto::MemberMuted{"c", "u", true, 0, "", "nope"})},
      {op([](CoreState& s) { return oc::unmute_member(s, "c", "u"); }), "unmute member",
       frame_of(proto::MemberMuted{"c", "u", false, 0, "", "nope"})},
      {op([](CoreState& s) { return oc::block_open_member(s, "c", "u"); }), "block open member",
       frame_of(proto::OpenMemberBlocked{"c", "u", true, "nope"})},
      {op([](CoreState& s) { return oc::unblock_open_member(s, "c", "u"); }), "unblock open member",
       frame_of(proto::OpenMemberBlocked{"c", "u", false, "nope"})},
      {op([](CoreState& s) { return oc::list_blocked_open_members(s, "c"); }), "list blocked open members",
       frame_of(proto::BlockedOpenMembers{"c", {"u"}, "nope"})},
      {op([](CoreState& s) { return oc::set_channel_role(s, "c", "u", "r"); }), "set channel role",
       frame_of(proto::ChannelRoleSet{"c", "u", "r", "nope"})},
      {op([](CoreState& s) { return oc::set_channel_mode(s, "c", true, true, true); }), "set channel mode",
       frame_of(proto::ChannelModeSet{"c", true, true, true, "nope"})},
      {op([](CoreState& s) { return oc::set_channel_slow_mode(s, "c", 5); }), "set channel slow mode",
       frame_of(proto::ChannelSlowModeSet{"c", 5, "nope"})},
      {op([](CoreState& s) { return oc::transfer_channel_ownership(s, "c", "u", "r"); }), "transfer channel ownership",
       frame_of(proto::ChannelOwnershipTransferred{"c", "u", "prev", "r", "nope"})},
      {op([](CoreState& s) { return oc::list_pinned(s, "c"); }), "list pinned",
       frame_of(proto::PinnedMessages{"c", {}, "nope"})},
      {op([](CoreState& s) { return oc::pin_message(s, "c", "m"); }), "pin message",
       frame_of(proto::MessagePinned{"c", "m", true, "nope"})},
      {op([](CoreState& s) { return oc::unpin_message(s, "c", "m"); }), "unpin message",
       frame_of(proto::MessagePinned{"c", "m", false, "nope"})},
      {op([](CoreState& s) { return oc::search_open(s, "q", std::nullopt); }), "open search", std::nullopt},
      {op([](CoreState& s) { return oc::merge_channels(s, "c", "d", "n", ""); }), "merge channels",
       frame_of(proto::ChannelsMerged{"c", "d", "n", 1, 1, "nope"})},
      {op([](CoreState& s) { return oc::reroute_messages(s, "c", "d", {"m"}, "", "", false); }), "reroute messages",
       frame_of(proto::MessagesRerouted{"c", "d", {"m"}, 1, "nope", ""})},
      {op([](CoreState& s) { return oc::consolidate_thread(s, "c", {"m"}, "r", ""); }), "consolidate thread",
       frame_of(proto::ThreadConsolidated{"c", "r", {}, 0, "nope"})},
      {op([](CoreState& s) { return oc::set_focus_mode(s, "c", true); }), "set focus mode",
       frame_of(proto::FocusModeSet{"c", true, "nope"})},
      {op([](CoreState& s) { return oc::release_focus_thread(s, "c", "r"); }), "release focus thread",
       frame_of(proto::FocusThreadReleased{"c", "r", 0, "nope"})},
      {op([](CoreState& s) { return oc::get_public_view(s, "c"); }), "get public view",
       frame_of(proto::PublicViewState{"c", true, "t", "nope"})},
      {op([](CoreState& s) { return oc::set_public_view(s, "c", true); }), "set public view",
       frame_of(proto::PublicViewState{"c", true, "t", "nope"})},
      {op([](CoreState& s) { return oc::set_channel_decorations(s, "c", {"flare"}); }), "set channel decorations",
       frame_of(proto::ChannelDecorationsSet{"c", {"flare"}, "nope"})},
      {op([](CoreState& s) { return oc::set_channel_decoration_script(s, "c", "{}"); }),
       "set channel decoration script", frame_of(proto::ChannelDecorationScriptSet{"c", "{}", "nope"})},
      {op([](CoreState& s) { return oc::set_message_decorations(s, "c", "m", "[]"); }), "set message decorations",
       frame_of(proto::MessageDecorationsSet{"c", "m", "[]", "me", "nope"})},
      {op([](CoreState& s) { return msg::open_history(s, "c", 0, 10); }), "open history", std::nullopt},
      {op([](CoreState& s) { return msg::open_history_after(s, "c", 3, 10); }), "open history", std::nullopt},
      {op([](CoreState& s) { return msg::open_attachments(s, "c", 0, 10); }), "open attachments", std::nullopt},
      {op([](CoreState& s) { return msg::open_context(s, "c", "m", 2); }), "open context", std::nullopt},
  };
  // An operation is run up to five times, each time on a new fixture, because a refusal, a closed
  // link or a failing send is an ending of the exchange and would leave its traces for the next
  // run.
  for (const Case& c : cases) {
    // The checks in this loop carry no message of their own, so the trace is what tells which
    // operation failed.
    SCOPED_TRACE(c.label);
    {
      CoreFixture fx;
      // A refusal without a reason: the text is built from the label, so for leaving it is
      // `request refused (leave open channel)`. The refusal ends the wait although it is not of
      // the awaited reply kind.
      fx.transport->on_send({frame_of(proto::RequestRejected{})});
      EXPECT_EQ(c.run(*fx.state), "request refused (" + c.label + ")");
    }
    {
      CoreFixture fx;
      // A refusal with a reason: the reason is the whole text, and the label is not added to it.
      fx.transport->on_send({frame_of(proto::RequestRejected{"rate limited"})});
      EXPECT_EQ(c.run(*fx.state), "rate limited");
    }
    {
      // The link ends after two frames that are not the answer. They were already taken off the
      // link when the wait failed, so unless they were put back those pushes would be lost to
      // whoever applies the stash later.
      CoreFixture fx;
      fx.transport->on_send({empty_frame("dev-1", 1), frame_of(proto::TypingNotice{"c", "u", 1}, "dev-1", 2),
                             end_of_stream()});
      EXPECT_EQ(c.run(*fx.state), "transport error: closed awaiting " + c.label);
      // Checks the order as well as the presence: 2, 1 would fail, and would mean that the pushes
      // are applied in another order than the server sent them.
      EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2}));
    }
    {
      CoreFixture fx;
      // Makes the send itself fail. The operation then gives the link's own error, without the
      // label, since no wait for an answer was begun.
      fx.transport->fail_sends(CoreError::transport("not connected"));
      EXPECT_EQ(c.run(*fx.state), "transport error: not connected");
      // No receive may be started after a failed send: the server has no request to answer, so the
      // wait could not end with a reply.
      EXPECT_EQ(fx.transport->recv_calls(), 0u);
    }
    if (c.failed) {
      CoreFixture fx;
      // Here the reply is the right answer and carries the error in its own field. The operation
      // has to look at that field and fail with the bare text, even where the rest of the reply
      // reads like a success, as with the archived flag set to true.
      fx.transport->on_send({*c.failed});
      EXPECT_EQ(c.run(*fx.state), "nope");
    }
  }
}

// A reply kind that the server also pushes: a frame of the awaited kind about another channel (or, where
// the request names one, another member or message) arrives first. It does not end the wait, stays in the
// stash in its place, and once the stash is applied it takes effect for its own channel.
TEST(OpenChannelReplies, AFrameAboutAnotherTargetIsAPushNotTheAnswer) {
  struct Case {
    const char* name;
    Operation run;
    // Arrives before `reply` and nearly matches it: mostly the awaited kind with another channel,
    // member, message or thread. Two rows instead use the right channel with the other kind of
    // page.
    InboundFrame other;
    InboundFrame reply;
    // Compared with everything queued during the row, so events of the operation itself belong
    // here too. An empty list says that neither the operation nor the push queues an event.
    std::vector<CoreEvent> applied;  // what the other frame does once applied
  };
  // Numbers a copy of the frame, so that the rows stay as written and the stash can be checked by
  // sequence number alone.
  const auto at = [](InboundFrame f, std::uint64_t seq) {
    f.seq = seq;
    return f;
  };
  // Rows show in different ways that the first frame was not taken. Some give it the error "not
  // this one", which would fail the operation. Those built with `gives` compare the result: rename
  // asks for "n", the push says "X", the answer says "N", and "N" is wanted. The others rely on
  // the stash and queue checks in the loop. Merge and reroute are told apart by their source
  // channel: the push from "o" shares the target "d" with the request and still is not the answer.
  const std::vector<Case> cases = {
      {"leave: another channel", op([](CoreState& s) { return oc::leave_open_channel(s, "c"); }),
       frame_of(proto::OpenMemberRemoved{"o", "me", ""}), frame_of(proto::OpenMemberRemoved{"c", "me", ""}), {}},
      {"leave: another member of the channel", op([](CoreState& s) { return oc::leave_open_channel(s, "c"); }),
       frame_of(proto::OpenMemberRemoved{"c", "u2", ""}), frame_of(proto::OpenMemberRemoved{"c", "me", ""}), {}},
      {"remove: another member", op([](CoreState& s) { return oc::remove_open_member(s, "c", "u"); }),
       frame_of(proto::OpenMemberRemoved{"c", "u2", ""}), frame_of(proto::OpenMemberRemoved{"c", "u", ""}), {}},
      {"add", op([](CoreState& s) { return oc::add_open_member(s, "c", "u"); }),
       frame_of(proto::OpenMemberAdded{"o", "u", ""}), frame_of(proto::OpenMemberAdded{"c", "u", ""}), {}},
      {"rename", gives([](CoreState& s) { return oc::rename_channel(s, "c", "n"); }, std::string("N")),
       frame_of(proto::ChannelRenamed{"o", "X", ""}), frame_of(proto::ChannelRenamed{"c", "N", ""}),
       {ev(entry("o", "", "", "renamed"))}},
      {"archive", op([](CoreState& s) { return oc::set_open_channel_archived(s, "c", true); }),
       frame_of(proto::OpenChannelArchivedSet{"o", true, ""}), frame_of(proto::OpenChannelArchivedSet{"c", true, ""}),
       {}},
      {"admission", op([](CoreState& s) { return oc::set_open_channel_admission(s, "c", "a"); }),
       frame_of(proto::OpenChannelAdmissionSet{"o", "a", ""}), frame_of(proto::OpenChannelAdmissionSet{"c", "a", ""}),
       {}},
      {"auto-join", op([](CoreState& s) { return oc::set_open_channel_auto_join(s, "c", true); }),
       frame_of(proto::OpenChannelAutoJoinSet{"o", true, ""}), frame_of(proto::OpenChannelAutoJoinSet{"c", true, ""}),
       {}},
      {"transfer",
       gives([](CoreState& s) { return oc::transfer_open_channel(s, "c", "w", ""); }, TransferResult{{"d"}, {"i"}}),
       frame_of(proto::OpenChannelTransferred{"o", "w", {"x"}, {}, ""}),
       frame_of(proto::OpenChannelTransferred{"c", "w", {"d"}, {"i"}, ""}), {}},
      {"mute: another member", op([](CoreState& s) { return oc::mute_member(s, "c", "u", 60, ""); }),
       frame_of(proto::MemberMuted{"c", "u2", true, 0, "", ""}), frame_of(proto::MemberMuted{"c", "u", true, 9, "", ""}),
       {ev(entry("c", "u2", "", "muted:removed"))}},
      {"unmute: another channel", op([](CoreState& s) { return oc::unmute_member(s, "c", "u"); }),
       frame_of(proto::MemberMuted{"o", "u", false, 0, "", ""}), frame_of(proto::MemberMuted{"c", "u", false, 0, "", ""}),
       {ev(entry("o", "u", "", "muted:removed"))}},
      {"block", op([](CoreState& s) { return oc::block_open_member(s, "c", "u"); }),
       frame_of(proto::OpenMemberBlocked{"c", "u2", true, ""}), frame_of(proto::OpenMemberBlocked{"c", "u", true, ""}),
       {}},
      {"unblock", op([](CoreState& s) { return oc::unblock_open_member(s, "c", "u"); }),
       frame_of(proto::OpenMemberBlocked{"o", "u", false, ""}), frame_of(proto::OpenMemberBlocked{"c", "u", false, ""}),
       {}},
      {"list blocked", gives([](CoreState& s) { return oc::list_blocked_open_members(s, "c"); }, Strings{"b", "b"}),
       frame_of(proto::BlockedOpenMembers{"o", {"x"}, ""}), frame_of(proto::BlockedOpenMembers{"c", {"b", "b"}, ""}),
       {}},
      {"role", op([](CoreState& s) { return oc::set_channel_role(s, "c", "u", "mod"); }),
       frame_of(proto::ChannelRoleSet{"o", "u", "mod", ""}), frame_of(proto::ChannelRoleSet{"c", "u", "mod", ""}),
       {ev(entry("o", "u", "", "role_set:mod"))}},
      {"mode", op([](CoreState& s) { return oc::set_channel_mode(s, "c", true, false, false); }),
       frame_of(proto::ChannelModeSet{"o", false, true, false, ""}),
       frame_of(proto::ChannelModeSet{"c", true, false, false, ""}),
       {ev(entry("o", "", "", "mode_set:mods_only=false,thread_only=true,meeting_gated=false"))}},
      {"slow mode", op([](CoreState& s) { return oc::set_channel_slow_mode(s, "c", 5); }),
       frame_of(proto::ChannelSlowModeSet{"o", 7, ""}), frame_of(proto::ChannelSlowModeSet{"c", 5, ""}),
       {ev(entry("o", "", "", "slow_mode:7"))}},
      {"ownership",
       gives([](CoreState& s) { return oc::transfer_channel_ownership(s, "c", "u", "admin"); }, std::string("prev")),
       frame_of(proto::ChannelOwnershipTransferred{"o", "u", "x", "", ""}),
       frame_of(proto::ChannelOwnershipTransferred{"c", "u", "prev", "admin", ""}),
       {ev(entry("o", "u", "x", "owner_transferred"))}},
      {"list pinned", op([](CoreState& s) { return oc::list_pinned(s, "c"); }),
       frame_of(proto::PinnedMessages{"o", {}, "not this one"}), frame_of(proto::PinnedMessages{"c", {}, ""}), {}},
      {"pin: another message of the channel", op([](CoreState& s) { return oc::pin_message(s, "c", "m"); }),
       frame_of(proto::MessagePinned{"c", "m2", true, ""}), frame_of(proto::MessagePinned{"c", "m", true, ""}),
       {ev(entry("c", "m2", "", "pinned"))}},
      {"unpin: another channel", op([](CoreState& s) { return oc::unpin_message(s, "c", "m"); }),
       frame_of(proto::MessagePinned{"o", "m", false, ""}), frame_of(proto::MessagePinned{"c", "m", false, ""}),
       {ev(entry("o", "m", "", "unpinned"))}},
      {"merge", gives([](CoreState& s) { return oc::merge_channels(s, "c", "d", "", ""); }, MergeResult{"N", 3, 2}),
       frame_of(proto::ChannelsMerged{"o", "d", "X", 9, 9, ""}), frame_of(proto::ChannelsMerged{"c", "d", "N", 3, 2, ""}),
       {ev(entry("o", "", "", "channels_merged")), ev(entry("d", "", "", "channels_merged"))}},
      {"reroute",
       gives([](CoreState& s) { return oc::reroute_messages(s, "c", "d", {"m"}, "", "", true); },
             RerouteResult{{"m"}, 1, "root"}),
       frame_of(proto::MessagesRerouted{"o", "d", {"x"}, 1, "", "r2"}),
       frame_of(proto::MessagesRerouted{"c", "d", {"m"}, 1, "", "root"}),
       {ev(entry("o", "", "", "messages_rerouted")), ev(entry("d", "", "", "messages_rerouted"))}},
      {"consolidate",
       gives([](CoreState& s) { return oc::consolidate_thread(s, "c", {"a"}, "r", ""); },
             ConsolidateResult{"r", {"a"}, 1}),
       frame_of(proto::ThreadConsolidated{"o", "r", {"x"}, 1, ""}),
       frame_of(proto::ThreadConsolidated{"c", "r", {"a"}, 1, ""}), {ev(entry("o", "r", "", "thread_consolidated"))}},
      {"focus", op([](CoreState& s) { return oc::set_focus_mode(s, "c", true); }),
       frame_of(proto::FocusModeSet{"o", true, "not this one"}), frame_of(proto::FocusModeSet{"c", true, ""}), {}},
      {"release: another thread of the channel",
       gives([](CoreState& s) { return oc::release_focus_thread(s, "c", "r"); }, std::uint32_t{0}),
       frame_of(proto::FocusThreadReleased{"c", "r2", 4, ""}), frame_of(proto::FocusThreadReleased{"c", "r", 0, ""}),
       {ev(entry("c", "r2", "", "thread_released"))}},
      {"public view", gives([](CoreState& s) { return oc::get_public_view(s, "c"); }, PublicView{true, "tok"}),
       frame_of(proto::PublicViewState{"o", false, "x", ""}), frame_of(proto::PublicViewState{"c", true, "tok", ""}), {}},
      {"channel decorations", op([](CoreState& s) { return oc::set_channel_decorations(s, "c", {"flare"}); }),
       frame_of(proto::ChannelDecorationsSet{"o", {}, "not this one"}),
       frame_of(proto::ChannelDecorationsSet{"c", {"flare"}, ""}), {}},
      {"decoration script", op([](CoreState& s) { return oc::set_channel_decoration_script(s, "c", "{}"); }),
       frame_of(proto::ChannelDecorationScriptSet{"o", "", "not this one"}),
       frame_of(proto::ChannelDecorationScriptSet{"c", "{}", ""}), {}},
      {"message decorations: another message",
       op([](CoreState& s) { return oc::set_message_decorations(s, "c", "m", "[]"); }),
       frame_of(proto::MessageDecorationsSet{"c", "m2", "[]", "a2", ""}),
       frame_of(proto::MessageDecorationsSet{"c", "m", "[]", "me", ""}),
       // The operation's own event first, then the push's.
       {ev(DecorationsEntry{"c", "m", std::nullopt, "me"}), ev(DecorationsEntry{"c", "m2", std::nullopt, "a2"})}},
      {"history page", op([](CoreState& s) { return msg::open_history(s, "c", 4, 1); }),
       frame_of(proto::OpenHistory{"o", {}, true}), frame_of(proto::OpenHistory{"c"}), {}},
      {"attachments", op([](CoreState& s) { return msg::open_attachments(s, "c", 0, 1); }),
       frame_of(proto::OpenAttachments{{"o"}}), frame_of(proto::OpenAttachments{{"c"}}), {}},
      {"attachments: a history page of the channel is not the answer",
       op([](CoreState& s) { return msg::open_attachments(s, "c", 0, 1); }), frame_of(proto::OpenHistory{"c"}),
       frame_of(proto::OpenAttachments{{"c"}}), {}},
      {"history: an attachment page of the channel is not the answer",
       op([](CoreState& s) { return msg::open_history(s, "c", 4, 1); }), frame_of(proto::OpenAttachments{{"c"}}),
       frame_of(proto::OpenHistory{"c"}), {}},
      {"context", op([](CoreState& s) { return msg::open_context(s, "c", "m", 1); }),
       frame_of(proto::OpenContext{"o"}), frame_of(proto::OpenContext{"c"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EventFixture rather than CoreFixture, because this test also compares the events that the
    // operation and the stashed frames leave behind.
    EventFixture fx;
    // The leave rows turn on this id. A leave request names just the channel, so the removal of
    // "me" has to be told from that of "u2" in the same channel by the user's own id.
    fx.state->self_user_id.with([](std::string& u) { u = "me"; });
    // Four frames: 1 is unrelated, 2 is the near match, 3 is the answer and 4 comes after it.
    // Their numbers make each possible mistake visible in the two checks below.
    fx.transport->on_send({empty_frame("dev-1", 1), at(c.other, 2), at(c.reply, 3), empty_frame("dev-1", 4)});
    EXPECT_EQ(c.run(*fx.state), "");
    // The stash holds 1, 2 when the wait passed over both frames and kept their order. Taking 2
    // for the answer would leave just 1 here, and stashing the answer as well would add 3.
    EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2}));
    // Frame 4 must still be on the link. An operation that read on after its answer would have to
    // stash the frame, or would lose it.
    EXPECT_EQ(fx.transport->queued(), 1u) << "nothing is read past the answer";
    // Empties the stash from the front, so the frames are applied in arrival order. The loop ends
    // at the empty stash; frame 4 is still queued on the link and is not applied.
    while (auto f = pop_front_locked(fx.state->inbound_stash)) {
      // The frame is moved out of the optional because it has already left the stash and is not
      // needed again. Applying has to succeed for both frames, the unrelated one included.
      auto applied = run_op(api::apply_server_event(*fx.state, std::move(*f)));
      EXPECT_TRUE(applied.has_value());
    }
    // Exact contents and order. In the row for message decorations the operation's event was
    // queued during the run and the push's during the loop above, which is why "m" stands before
    // "m2".
    EXPECT_EQ(drain_events(*fx.state), c.applied);
  }
}

// ---- Local effects

ConvMeta cached(CoreState& state, const std::string& conv) {
  // Returns a copy taken inside `with`, so that no reference into the cache leaves the guarded
  // call. `at` requires the channel to be cached; the tests check for absence through `contains`,
  // `size` or `empty` instead.
  return state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) { return cache.at(conv); });
}

// Puts the record into the cache alone. The fixture's store stays empty, so a record found there
// later in a test was written by the operation under test.
void cache_channel(CoreState& state, ConvMeta meta) {
  // `meta.id` can still be read as the key: std::move is just a cast, and the contents are moved
  // by the assignment, after the entry has been looked up.
  state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) { cache[meta.id] = std::move(meta); });
}

// A record whose fields are set to recognisable values, so that a field an operation should leave
// alone shows up when it is changed or reset. It allows the kind "flare" only; tests that need
// "border" set it themselves.
ConvMeta channel(std::string id) {
  ConvMeta m;
  m.id = std::move(id);
  m.kind = "open";
  m.name = "old";
  m.workspace_id = "w0";
  m.decorations_enabled = {"flare"};
  m.decoration_script = "{}";
  m.has_public_view = true;
  return m;
}

// The server's answer decides the name: "asked" is sent, "Confirmed" comes back, and the latter is
// both the result and the cached name.
TEST(OpenChannelLocalState, RenameChangesTheCachedNameAndNotTheStoredRecord) {
  CoreFixture fx;
  cache_channel(*fx.state, channel("c"));
  fx.transport->on_send({frame_of(proto::ChannelRenamed{"c", "Confirmed", ""})});
  EXPECT_EQ(run_op(oc::rename_channel(*fx.state, "c", "asked")).value(), "Confirmed");
  EXPECT_EQ(cached(*fx.state, "c").name, "Confirmed");
  // The rename stays in memory. This contrasts with transfer and the decoration settings, which
  // also write the record to the store.
  EXPECT_TRUE(fx.store->conv_meta.empty());

  // The refused reply carries a name as well. "Later" must not reach the cache, so the error has
  // to be looked at before the name is used.
  fx.transport->on_send({frame_of(proto::ChannelRenamed{"c", "Later", "forbidden"})});
  EXPECT_EQ(run_op(oc::rename_channel(*fx.state, "c", "x")).error().text, "forbidden");
  EXPECT_EQ(cached(*fx.state, "c").name, "Confirmed");

  // A channel that is not cached: the confirmed name, and nothing cached.
  fx.transport->on_send({frame_of(proto::ChannelRenamed{"", "Other", ""})});
  EXPECT_EQ(run_op(oc::rename_channel(*fx.state, "d", "x")).value(), "Other");
  // The one entry is "c" from the start of the test. A second would mean that the rename had made
  // up a record for "d" out of nothing but a name.
  EXPECT_EQ(fx.state->conv_meta_cache.with([](TextMap<ConvMeta>& c) { return c.size(); }), 1u);
}

// A transfer returns the reply's two lists and moves the workspace in both the cached and the
// stored record, provided that the channel is cached.
TEST(OpenChannelLocalState, TransferMovesTheCachedAndStoredWorkspace) {
  CoreFixture fx;
  cache_channel(*fx.state, channel("c"));
  fx.transport->on_send({frame_of(proto::OpenChannelTransferred{"c", "w1", {"d1", "d2"}, {"i1"}, ""})});
  EXPECT_EQ(run_op(oc::transfer_open_channel(*fx.state, "c", "w1", "keep")).value(),
            (TransferResult{{"d1", "d2"}, {"i1"}}));
  // Built from the same helper with the workspace alone changed, so the two comparisons below show
  // that the move took effect and that no other field was touched. The store was empty before, so
  // the whole record has been written, not just one field.
  ConvMeta want = channel("c");
  want.workspace_id = "w1";
  EXPECT_EQ(cached(*fx.state, "c"), want);
  EXPECT_EQ(fx.store->conv_meta.at("c"), want);

  // Not cached: the lists, and nothing written.
  fx.transport->on_send({frame_of(proto::OpenChannelTransferred{"d", "w1", {}, {"i"}, ""})});
  EXPECT_EQ(run_op(oc::transfer_open_channel(*fx.state, "d", "w1", "")).value(), (TransferResult{{}, {"i"}}));
  // Without a cached record there is nothing complete to store. Writing one anyway would leave a
  // record that has a workspace but no name, kind or settings.
  EXPECT_EQ(fx.store->conv_meta.count("d"), 0u);

  // The store fails: so does the operation, though the server moved the channel and the cache follows it.
  fx.store->failures.emplace("put_conv_meta", CoreError::storage("disk full"));
  fx.transport->on_send({frame_of(proto::OpenChannelTransferred{"c", "w2", {}, {}, ""})});
  // The outcome is the store's error and not a success with the lists. A caller that sees it
  // cannot conclude that the transfer did not happen: the server has already confirmed it.
  EXPECT_EQ(outcome(run_op(oc::transfer_open_channel(*fx.state, "c", "w2", ""))), "storage error: disk full");
  // Cache and store disagree after the failed write, "w2" against "w1". Code that reads the stored
  // record later still sees the old workspace until the record is written again.
  EXPECT_EQ(cached(*fx.state, "c").workspace_id, "w2");
  EXPECT_EQ(fx.store->conv_meta.at("c").workspace_id, "w1");
}

// The kinds and the script are set by separate operations, and each writes back the whole cached
// record. The checks therefore look at the field that was set and also at the other one, which
// must come through unchanged.
TEST(OpenChannelLocalState, DecorationSettingsFollowWhatTheServerConfirmed) {
  CoreFixture fx;
  cache_channel(*fx.state, channel("c"));
  // The kinds the server confirms, not those sent.
  fx.transport->on_send({frame_of(proto::ChannelDecorationsSet{"c", {"label", "border"}, ""})});
  // "flare" is sent and the server confirms "label" and "border". The two lists have nothing in
  // common, so storing the request instead of the reply would be noticed at once.
  EXPECT_EQ(outcome(run_op(oc::set_channel_decorations(*fx.state, "c", {"flare"}))), "");
  EXPECT_EQ(cached(*fx.state, "c").decorations_enabled, (Strings{"label", "border"}));
  EXPECT_EQ(fx.store->conv_meta.at("c").decorations_enabled, (Strings{"label", "border"}));
  EXPECT_EQ(fx.store->conv_meta.at("c").decoration_script, "{}") << "the script is left alone";

  // A confirmed empty list empties them.
  fx.transport->on_send({frame_of(proto::ChannelDecorationsSet{"c", {}, ""})});
  EXPECT_EQ(outcome(run_op(oc::set_channel_decorations(*fx.state, "c", {}))), "");
  // An empty confirmed list is a value like the others and replaces the old kinds. Reading it as
  // "no change" would leave "label" and "border" in force.
  EXPECT_TRUE(fx.store->conv_meta.at("c").decorations_enabled.empty());

  // The script: the confirmed text; a refused script leaves the cached one.
  const std::string script = R"({"version":1,"rules":[]})";
  fx.transport->on_send({frame_of(proto::ChannelDecorationScriptSet{"c", script, ""})});
  // "sent" is not even JSON. The operation passes it on as it is and keeps what the server
  // confirms, so the script in the cache and the store is the reply's.
  EXPECT_EQ(outcome(run_op(oc::set_channel_decoration_script(*fx.state, "c", "sent"))), "");
  EXPECT_EQ(cached(*fx.state, "c").decoration_script, script);
  EXPECT_EQ(fx.store->conv_meta.at("c").decoration_script, script);
  EXPECT_TRUE(fx.store->conv_meta.at("c").decorations_enabled.empty()) << "the kinds are left alone";
  fx.transport->on_send({frame_of(proto::ChannelDecorationScriptSet{"c", "", "bad script"})});
  EXPECT_EQ(outcome(run_op(oc::set_channel_decoration_script(*fx.state, "c", "{"))), "bad script");
  // The reply with "bad script" also carries a script field. The cached script must stay, so the
  // error has to end the operation before anything is written.
  EXPECT_EQ(cached(*fx.state, "c").decoration_script, script);

  // A channel that is not cached: success, nothing written.
  const std::size_t writes = std::count(fx.store->calls.begin(), fx.store->calls.end(), "put_conv_meta");
  fx.transport->on_send({frame_of(proto::ChannelDecorationsSet{"d", {"flare"}, ""})});
  EXPECT_EQ(outcome(run_op(oc::set_channel_decorations(*fx.state, "d", {"flare"}))), "");
  // Compares the number of store calls before and after. This also catches a needless rewrite of
  // the record for "c", which a look at the stored record for "d" would miss.
  EXPECT_EQ(std::count(fx.store->calls.begin(), fx.store->calls.end(), "put_conv_meta"), writes);

  // A failing store fails the operation; the cache holds the new value all the same.
  fx.store->failures.emplace("put_conv_meta", CoreError::storage("disk full"));
  // A kind not used before in this test, so that the cached value below can come from this reply
  // alone.
  fx.transport->on_send({frame_of(proto::ChannelDecorationsSet{"c", {"spoiler"}, ""})});
  EXPECT_EQ(outcome(run_op(oc::set_channel_decorations(*fx.state, "c", {"spoiler"}))), "storage error: disk full");
  // As with the transfer, a failing write does not undo the cached value: "spoiler" is in force in
  // memory although the operation reported an error.
  EXPECT_EQ(cached(*fx.state, "c").decorations_enabled, (Strings{"spoiler"}));
}

// Follows one reply into two places, the stored message and the event queue, and then through
// clearing, a message that is not stored, a failing store and a refusal.
TEST(OpenChannelLocalState, MessageDecorationsUpdateTheStoredMessageAndQueueOneEvent) {
  const std::string border = R"({"kind":"border","color":"teal","style":"glow"})";
  EventFixture fx;
  ConvMeta c = channel("open:c");
  // The channel has to allow "border". Decorations of a kind that its channel does not allow are
  // filtered out, and the event would then come without any.
  c.decorations_enabled = {"border"};
  cache_channel(*fx.state, c);
  WireMessage stored;
  stored.id = "m";
  stored.body = "hi";
  // The message is stored without decorations, so the text found on it later came from the reply.
  fx.store->messages["open:c"] = {stored};

  // The reply's channel and message are the ones updated and reported.
  fx.transport->on_send({frame_of(proto::MessageDecorationsSet{"open:c", "m", "[" + border + "]", "mod", ""})});
  EXPECT_EQ(outcome(run_op(oc::set_message_decorations(*fx.state, "open:c", "m", "asked"))), "");
  // The store gets the confirmed text exactly as the server sent it, brackets included, and not
  // the "asked" of the request.
  EXPECT_EQ(fx.store->messages.at("open:c")[0].decorations, "[" + border + "]");
  auto events = drain_events(*fx.state);
  // Stops the test unless there is exactly one event, as the next line indexes the first. Two
  // would mean that the operation had reported the same change twice.
  ASSERT_EQ(events.size(), 1u);
  // std::get_if gives null when the event holds another alternative. The ASSERT after it keeps the
  // field checks below from dereferencing null.
  const auto* e = std::get_if<DecorationsEntry>(&events[0].value);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->conversation, "open:c");
  EXPECT_EQ(e->message_id, "m");
  // The actor comes from the reply. The request has no field for it, so the event can name "mod"
  // just because the server did.
  EXPECT_EQ(e->actor, "mod");
  ASSERT_TRUE(e->decorations.has_value());
  // Looks for the kind inside the text instead of comparing it whole. The stored text is checked
  // exactly above; the exact form of the event's text is left open here.
  EXPECT_NE(e->decorations->find("border"), std::string::npos);

  // An empty text clears the stored decorations.
  fx.transport->on_send({frame_of(proto::MessageDecorationsSet{"open:c", "m", "", "mod", ""})});
  EXPECT_EQ(outcome(run_op(oc::set_message_decorations(*fx.state, "open:c", "m", ""))), "");
  // Cleared means that the optional has no value, not that it holds an empty text.
  EXPECT_FALSE(fx.store->messages.at("open:c")[0].decorations.has_value());
  // Clearing is still reported, with no decorations in the event, so that a listener can take the
  // old ones off the message.
  EXPECT_EQ(drain_events(*fx.state), (std::vector<CoreEvent>{ev(DecorationsEntry{"open:c", "m", std::nullopt, "mod"})}));

  // A message not stored here, or a failing store: success, and the event without decorations.
  fx.transport->on_send({frame_of(proto::MessageDecorationsSet{"open:c", "gone", "[" + border + "]", "mod", ""})});
  EXPECT_EQ(outcome(run_op(oc::set_message_decorations(*fx.state, "open:c", "gone", "x"))), "");
  fx.store->failures.emplace("set_message_decorations", CoreError::storage("disk full"));
  fx.transport->on_send({frame_of(proto::MessageDecorationsSet{"open:c", "m", "[" + border + "]", "mod", ""})});
  // The store is told to fail here and the operation still succeeds, unlike the settings of a
  // whole channel, where a failing write is the operation's error.
  EXPECT_EQ(outcome(run_op(oc::set_message_decorations(*fx.state, "open:c", "m", "x"))), "");
  // Both events lack decorations although both replies carried a valid border. The event follows
  // what the store holds after the attempt, not what the server confirmed.
  EXPECT_EQ(drain_events(*fx.state),
            (std::vector<CoreEvent>{ev(DecorationsEntry{"open:c", "gone", std::nullopt, "mod"}),
                                    ev(DecorationsEntry{"open:c", "m", std::nullopt, "mod"})}));

  // A refusal in the reply changes nothing and queues nothing.
  fx.store->failures.clear();
  // The reply holds a border that the channel allows as well as the error "denied". If the
  // operation looked at the decorations before the error, the border would be stored and reported.
  fx.transport->on_send({frame_of(proto::MessageDecorationsSet{"open:c", "m", "[" + border + "]", "mod", "denied"})});
  EXPECT_EQ(outcome(run_op(oc::set_message_decorations(*fx.state, "open:c", "m", "x"))), "denied");
  EXPECT_FALSE(fx.store->messages.at("open:c")[0].decorations.has_value());
  // The earlier events were drained by the step before, so an event found now could come from the
  // refused operation alone.
  EXPECT_TRUE(drain_events(*fx.state).empty());
}

// These operations hand on or discard the server's answer and leave the cached record as it was. A
// maintainer who adds a local effect to one of them has to change the comparison at the end.
TEST(OpenChannelLocalState, PublicViewAndModerationChangeNothingLocally) {
  CoreFixture fx;
  ConvMeta before = channel("c");
  // Set to false so that it differs from the first reply, which says the view is on. Were the
  // reply written to the record, the comparison at the end would fail.
  before.has_public_view = false;
  cache_channel(*fx.state, before);
  fx.transport->on_send({frame_of(proto::PublicViewState{"c", true, "tok", ""})});
  EXPECT_EQ(run_op(oc::set_public_view(*fx.state, "c", true)).value(), (PublicView{true, "tok"}));
  fx.transport->on_send({frame_of(proto::PublicViewState{"c", false, "", ""})});
  EXPECT_EQ(run_op(oc::get_public_view(*fx.state, "c")).value(), (PublicView{false, ""}));
  // Replies that contradict the request are still the answer: a mute answered as an unmute, a pin as an unpin.
  fx.transport->on_send({frame_of(proto::MemberMuted{"c", "u", false, 5, "why", ""})});
  // The wait matches on channel and member alone. Matching on the muted flag or the duration as
  // well would turn this reply into a push, and the operation would go on waiting.
  EXPECT_EQ(outcome(run_op(oc::mute_member(*fx.state, "c", "u", 60, ""))), "");
  fx.transport->on_send({frame_of(proto::MessagePinned{"c", "m", false, ""})});
  EXPECT_EQ(outcome(run_op(oc::pin_message(*fx.state, "c", "m"))), "");
  fx.transport->on_send({frame_of(proto::ChannelModeSet{"c", true, true, true, ""})});
  // All three flags are asked off and come back on. The reply still ends the wait, and the mode it
  // names is not written to the cached record.
  EXPECT_EQ(outcome(run_op(oc::set_channel_mode(*fx.state, "c", false, false, false))), "");
  fx.transport->on_send({frame_of(proto::ChannelOwnershipTransferred{"c", "u", "", "", ""})});
  EXPECT_EQ(run_op(oc::transfer_channel_ownership(*fx.state, "c", "u", "admin")).value(), "");
  fx.transport->on_send({frame_of(proto::BlockedOpenMembers{"c", {}, ""})});
  EXPECT_TRUE(run_op(oc::list_blocked_open_members(*fx.state, "c")).value().empty());
  // Compares the whole record once, after all the operations above, so a change by one of them
  // shows here whichever field it touched.
  EXPECT_EQ(cached(*fx.state, "c"), before);
  EXPECT_TRUE(fx.store->conv_meta.empty());
}

// The join awaits no answer of its own, then reads the channel's record so that the core knows it from
// its first post; a listing that fails leaves the join standing.
TEST(OpenChannelLocalState, JoinAddsTheChannelOnceAndKeepsItsRecord) {
  CoreFixture fx;
  // "c" is in the order already, so joining it again must neither add it twice nor move it to the
  // end.
  fx.store->conversations = {"dm:a", "c"};
  // The owner and the policy give the listed record something that the core could not know from
  // the id alone.
  proto::ConversationMeta listed;
  listed.id = "c";
  listed.kind = "open";
  listed.owner_user_id = "boss";
  listed.plugin_policies = {{"polls", false, "", ""}};
  proto::ConversationMeta other;
  other.id = "o";
  // One scripted batch is enough for the two sends. The join reads no reply, so the list is still
  // queued when the listing begins to wait.
  fx.transport->on_send({frame_of(proto::OpenChannelList{{other, listed}})});
  EXPECT_EQ(outcome(run_op(oc::join_open_channel(*fx.state, "c"))), "");
  EXPECT_EQ(fx.store->conversations, (Strings{"dm:a", "c"})) << "a known channel keeps its place";
  // Two requests go out: the join, then the listing that fetches the record.
  ASSERT_EQ(fx.transport->sent_bytes().size(), 2u);
  // 72 is field 14 with wire type 2 (14 * 8 + 2 = 114 = 0x72), 03 is the length, and 0a0163 is the
  // channel's id in field 1.
  EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), "72030a0163");
  EXPECT_TRUE(fx.transport->sent_frames()[1].request->get_if<proto::ListOpenChannelsRequest>());
  const ConvMeta kept = fx.state->conv_meta_cache.get().at("c");
  EXPECT_EQ(kept.owner_user_id, "boss");
  EXPECT_EQ(kept.plugin_policies, (std::vector<PluginPolicy>{{"polls", false, "", ""}}));
  // The same record has to be in both places. Nothing was cached or stored for "c" before, so both
  // copies come from the listing.
  EXPECT_EQ(fx.store->conv_meta.at("c"), kept);
  // "c" got its record because it is among the known conversations. "o" came in the same list, but
  // is neither joined nor cached.
  EXPECT_FALSE(fx.state->conv_meta_cache.get().contains("o")) << "a channel the core knows nothing of stays out";

  fx.transport->on_send({frame_of(proto::RequestRejected{})});
  EXPECT_EQ(outcome(run_op(oc::join_open_channel(*fx.state, "d"))), "") << "the listing's refusal leaves the join";
  // A newly joined channel goes to the end of the order.
  EXPECT_EQ(fx.store->conversations, (Strings{"dm:a", "c", "d"}));
  // The refused listing brought no record, and the join does not make one up. The channel is in
  // the order without a cached record until a later listing supplies it.
  EXPECT_FALSE(fx.state->conv_meta_cache.get().contains("d"));

  fx.store->failures.emplace("add_conversation", CoreError::storage("disk full"));
  // Adding to the order is part of the join, so here the store's error is the operation's error,
  // unlike a failure of the listing that follows.
  EXPECT_EQ(outcome(run_op(oc::join_open_channel(*fx.state, "e"))), "storage error: disk full");
  fx.transport->fail_sends(CoreError::transport("not connected"));
  EXPECT_EQ(outcome(run_op(oc::join_open_channel(*fx.state, "f"))), "transport error: not connected");
  // Neither failure may leave a trace: "e" could not be stored, and the request for "f" was not
  // sent, so it must not be listed as joined.
  EXPECT_EQ(fx.store->conversations, (Strings{"dm:a", "c", "d"}));
}

// Creating a channel sends three requests in a fixed order: the announcement, the join and the
// listing that the join ends with. Just the last one waits for an answer.
TEST(OpenChannelLocalState, CreateAnnouncesAnOpenChannelAndJoinsIt) {
  CoreFixture fx;
  fx.state->posture.set(std::string("compliance"));  // open channels stay available
  fx.store->conversations = {"dm:a"};
  // A frame set aside by some earlier wait. Creating a channel goes through a wait of its own,
  // which must not drop or reorder it.
  fx.state->inbound_stash.with([](std::deque<InboundFrame>& q) { q.push_back(empty_frame("dev-1", 7)); });
  // One script for each of the three sends: nothing for the announcement, nothing for the join,
  // and an empty list for the listing.
  fx.transport->on_send({});
  fx.transport->on_send({});
  fx.transport->on_send({frame_of(proto::OpenChannelList{})});
  auto id = run_op(oc::create_open_channel(*fx.state, "general", "w"));
  ASSERT_TRUE(id) << core_error_text(id.error());
  // 5 characters for the prefix "open:" and 32 hex digits after it, 37 in all. The stop on a
  // failed ASSERT above is needed because `id` is dereferenced from here on.
  ASSERT_EQ(id->size(), 5u + 32u);
  EXPECT_TRUE(id->starts_with("open:"));
  // The search starts at index 5, behind the prefix. `npos` means that no other character was
  // found, so the digits are lower case throughout.
  EXPECT_EQ(id->find_first_not_of("0123456789abcdef", 5), std::string::npos);
  ASSERT_EQ(fx.transport->sent_bytes().size(), 3u);
  // The id is random, so the expected requests are put together around it. Its 37 characters are
  // 0x25 in the length byte. The announcement's body is 2 + 37 for the id, 6 for the kind, 9 for
  // the name and 3 for the workspace, 57 = 0x39; the join's body is the id field alone, 39 = 0x27.
  const std::string id_hex = hex(std::vector<std::uint8_t>(id->begin(), id->end()));
  // Request 10: id, kind "open", name, workspace; no topic, peer or members. Then request 14: the id, and
  // the listing the join reads the record from (none here: the server lists nothing).
  EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), "52" "39" "0a25" + id_hex + "12046f70656e" "1a0767656e6572616c" "320177");
  EXPECT_EQ(hex(fx.transport->sent_bytes()[1]), "72" "27" "0a25" + id_hex);
  EXPECT_EQ(fx.store->conversations, (Strings{"dm:a", *id}));
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{7})) << "the stash keeps what it held";
  // With nothing listed there is no record. Creating the channel does not store one from its own
  // arguments, although it knows the name and the workspace.
  EXPECT_TRUE(fx.state->conv_meta_cache.get().empty());
  EXPECT_TRUE(fx.store->conv_meta.empty());

  // Two channels get two ids.
  fx.transport->on_send({});
  fx.transport->on_send({});
  fx.transport->on_send({frame_of(proto::OpenChannelList{})});
  auto second = run_op(oc::create_open_channel(*fx.state, "", ""));
  ASSERT_TRUE(second);
  // The id does not come from a fixed seed or value: two calls in the same state have to give
  // different channels.
  EXPECT_NE(*second, *id);

  // The announcement cannot be sent: nothing is stored. The join's store fails: the channel exists on the
  // server, but not in the order.
  struct Case {
    const char* name;
    bool send_fails;
    bool store_fails;
    std::string text;
    // Frames that went out before the failure. A refused send counts as 0. With a failing store it
    // is 2, the announcement and the join; the listing is not sent, since the join has already
    // failed.
    std::size_t sent;
  };
  for (const Case& c : {Case{"send", true, false, "transport error: not connected", 0},
                        Case{"store", false, true, "storage error: disk full", 2}}) {
    // No replies are scripted for these rows, because both fail before the one step that waits for
    // an answer.
    CoreFixture f;
    if (c.send_fails) f.transport->fail_sends(CoreError::transport("not connected"));
    if (c.store_fails) f.store->failures.emplace("add_conversation", CoreError::storage("disk full"));
    EXPECT_EQ(outcome(run_op(oc::create_open_channel(*f.state, "n", "w"))), c.text) << c.name;
    EXPECT_EQ(f.transport->sent_bytes().size(), c.sent) << c.name;
    // In both rows the order stays empty, so the channel does not appear locally after a failed
    // creation, even where the server has been told of it.
    EXPECT_TRUE(f.store->conversations.empty()) << c.name;
  }
}

// A listing converts the server's records in their order, sets pushes aside like the other waits,
// and refreshes the records that the core already keeps without adding new ones.
TEST(OpenChannelLocalState, ListConvertsEachChannelInOrderAndKeepsTheKnownOnes) {
  EventFixture fx;
  // The converter's field-by-field work is the shared one; what the listing adds is shown here.
  proto::ConversationMeta full;
  full.id = "open:a";
  full.name = "A";
  full.member_users = {"u1", "u2"};
  full.plugin_policies = {{"polls", true, "all", "mods"}, {"notes", false, "", ""}};
  // This list, the consent fields and the evicted devices below are filled in so that their
  // absence from the converted record is seen to be the converter's doing.
  full.missing_member_devices = {"d1"};
  full.unsecured_consent = "pending";
  full.unsecured_invitee = "u9";
  full.evicted_member_devices = {"d2"};
  proto::ConversationMeta bare;
  bare.id = "open:b";
  bare.unsecured_consent = "accepted";

  // A push about another channel arrives during the wait: it is set aside, not the answer, and applied later.
  auto at = [](InboundFrame f, std::uint64_t seq) {
    f.seq = seq;
    return f;
  };
  // The listing's answer names no channel it could be matched on, so it is told apart by its kind.
  // The rename in front of it is another kind and goes to the stash.
  fx.transport->on_send({empty_frame("dev-1", 1), at(frame_of(proto::ChannelRenamed{"open:o", "X", ""}), 2),
                         at(frame_of(proto::OpenChannelList{{full, bare}}), 3), empty_frame("dev-1", 4)});
  auto listed = run_op(oc::list_open_channels(*fx.state));
  ASSERT_TRUE(listed) << core_error_text(listed.error());

  // Written out by hand and not converted from `full`, so that the comparison tests the
  // conversion. The fields left at their defaults here are those that must not come through.
  ConvMeta a;
  a.id = "open:a";
  a.name = "A";
  a.member_users = {"u1", "u2"};
  a.plugin_policies = {{"polls", true, "all", "mods"}, {"notes", false, "", ""}};
  ConvMeta b;
  b.id = "open:b";
  EXPECT_EQ(*listed, (std::vector<ConvMeta>{a, b})) << "consent fields empty, device lists dropped";
  // A listing returns channels the user may never have joined. Caching them would make them count
  // as known in later listings.
  EXPECT_TRUE(fx.state->conv_meta_cache.get().empty()) << "channels the core knows nothing of";
  EXPECT_TRUE(fx.store->conv_meta.empty());
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(fx.transport->queued(), 1u) << "nothing is read past the answer";
  while (auto f = pop_front_locked(fx.state->inbound_stash)) {
    EXPECT_TRUE(run_op(api::apply_server_event(*fx.state, std::move(*f))).has_value());
  }
  // The rename that arrived during the wait was not lost: applied from the stash, it still reports
  // the new name of its own channel.
  EXPECT_EQ(drain_events(*fx.state), (std::vector<CoreEvent>{ev(entry("open:o", "", "", "renamed"))}));

  fx.transport->on_send({frame_of(proto::OpenChannelList{})});
  // A server without channels gives a success with no entries, not an error.
  EXPECT_TRUE(run_op(oc::list_open_channels(*fx.state)).value().empty());

  // A channel the core keeps a record of takes the listed one: what its admins changed since (its archive,
  // the decorations it allows), which no push tells another member, is what the core then acts on.
  ConvMeta stale = b;
  // Allows another kind than the listed record, so that a stale setting that survived the listing
  // would be seen.
  stale.decorations_enabled = {"label"};
  // A cached record is enough to make the channel known; it is not in the store or in the
  // conversation order here.
  cache_channel(*fx.state, stale);
  proto::ConversationMeta now = bare;
  now.archived = true;
  now.decorations_enabled = {"background"};
  fx.transport->on_send({frame_of(proto::OpenChannelList{{now}})});
  ASSERT_TRUE(run_op(oc::list_open_channels(*fx.state)));
  const ConvMeta taken = fx.state->conv_meta_cache.get().at("open:b");
  EXPECT_TRUE(taken.archived);
  EXPECT_EQ(taken.decorations_enabled, std::vector<std::string>{"background"});
  // The refreshed record is written through to the store as well, so both hold the archive flag
  // and the new kinds.
  EXPECT_EQ(fx.store->conv_meta.at("open:b"), taken);
}

// Posts from pins and from search go through the same two steps: decorations are kept only if the
// channel allows their kind, and posts with nothing to show are left out. What differs is which
// channel a post is judged by.
TEST(OpenChannelPosts, PinnedAndFoundPostsAreDecoratedForTheirChannelAndFiltered) {
  const std::string border = R"([{"kind":"border","color":"teal","style":"glow"}])";
  CoreFixture fx;
  ConvMeta a = channel("open:a");
  a.decorations_enabled = {"border"};
  cache_channel(*fx.state, a);
  cache_channel(*fx.state, channel("open:b"));  // allows no border
  // Gives each post the same border, so a difference between two results comes from the settings
  // of their channels. The lambda refers to `border` above and does not own it.
  auto post = [&](std::string conv, std::string id, std::string text) {
    proto::OpenPost p;
    p.conv = std::move(conv);
    p.id = std::move(id);
    p.text = std::move(text);
    p.decorations_json = border;
    return p;
  };
  // A post without text that records a system action. It goes into the pins and the hits below and
  // must come back from neither.
  proto::OpenPost silent = post("open:a", "p2", "");  // nothing to show
  silent.system_action = "pinned";

  // Pins are posts of the channel asked about, whatever the posts or the reply name.
  fx.transport->on_send(
      {frame_of(proto::PinnedMessages{"open:a", {post("open:b", "p1", "one"), silent, post("", "p3", "three")}, ""})});
  fx.transport->on_send({frame_of(proto::OpenHistory{"open:a", {}, false})});  // the fold reads on: nothing more
  auto pinned = run_op(oc::list_pinned(*fx.state, "open:a")).value();
  ASSERT_EQ(pinned.size(), 2u);
  EXPECT_EQ(pinned[0].id, "p1");
  EXPECT_EQ(pinned[1].id, "p3");
  // "p1" names "open:b", which allows no border, and still keeps its decorations. Pins are judged
  // by the channel that was asked about, here "open:a".
  for (const WireMessage& m : pinned) EXPECT_TRUE(m.decorations.has_value()) << m.id;

  // Hits span channels: each is decorated for its own channel, in the server's order.
  // Each channel's fold reads on from its hit to the newest post (nothing more there), channel by channel.
  fx.transport->on_send({frame_of(proto::OpenSearchResults{{post("open:b", "h1", "x"), silent, post("open:a", "h2", "y")}})});
  // The pages are scripted with "open:a" first although the first hit lies in "open:b". The order
  // in which the channels are read on is not the order of the result, which stays the server's.
  fx.transport->on_send({frame_of(proto::OpenHistory{"open:a", {}, false})});
  fx.transport->on_send({frame_of(proto::OpenHistory{"open:b", {}, false})});
  auto hits = run_op(oc::search_open(*fx.state, "q", std::nullopt)).value();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].conversation, "open:b");
  EXPECT_EQ(hits[0].message.id, "h1");
  // The hit belongs to "open:b", which allows "flare" and no border, so its decorations are gone
  // while the post itself stays.
  EXPECT_FALSE(hits[0].message.decorations.has_value());
  EXPECT_EQ(hits[1].conversation, "open:a");
  EXPECT_TRUE(hits[1].message.decorations.has_value());

  fx.transport->on_send({frame_of(proto::OpenSearchResults{})});
  // No hits means no channel to read on in, so no history page is scripted here.
  EXPECT_TRUE(run_op(oc::search_open(*fx.state, "q", "open:a")).value().empty());
}

// For conversations whose prefix marks them as encrypted, the server's text is not shown. Pins are
// looked up by id in the device's own store, and search hits are dropped.
TEST(OpenChannelPosts, PostsNamingAnEncryptedConversationAreTheServersTextAndDropped) {
  CoreFixture fx;
  // The fixed text makes the server's version recognisable: it must not appear in the pinned
  // messages, where the device's own text is wanted.
  auto post = [](std::string conv, std::string id) {
    proto::OpenPost p;
    p.conv = std::move(conv);
    p.id = std::move(id);
    p.text = "written by the server";
    return p;
  };
  // Pins of a DM are the device's own copies of the ids the reply names, whatever the reply's text; an id
  // it does not hold is none. Search hits in secure conversations are left out.
  fx.transport->on_send({frame_of(proto::PinnedMessages{"dm:x", {post("dm:x", "p1"), post("open:a", "p2")}, ""})});
  // Nothing is stored for "dm:x" yet, so neither id can be resolved. The operation still succeeds,
  // with an empty list.
  EXPECT_TRUE(run_op(oc::list_pinned(*fx.state, "dm:x")).value().empty());
  WireMessage own;
  own.id = "p1";
  own.sender_user = "alice";
  own.body = "written by alice";
  own.sent_at = 5;
  // Puts the device's own copy straight into the store under the id that the next reply names.
  ASSERT_TRUE(run_op(fx.state->store->insert_message("dm:x", own)));
  // "p1" can now be resolved and "p9" cannot, which shows that a missing message is skipped
  // without failing the rest.
  fx.transport->on_send({frame_of(proto::PinnedMessages{"dm:x", {post("dm:x", "p1"), post("dm:x", "p9")}, ""})});
  auto pinned = run_op(oc::list_pinned(*fx.state, "dm:x")).value();
  ASSERT_EQ(pinned.size(), 1u);
  EXPECT_EQ(pinned[0].id, "p1");
  // The body is the stored one although the reply gave "p1" another text. The reply contributes
  // the id and nothing else.
  EXPECT_EQ(pinned[0].body, "written by alice");
  fx.transport->on_send({frame_of(proto::OpenSearchResults{
      {post("dm:x", "h1"), post("gdm:y", "h2"), post("open:a", "h3"), post("udm:z", "h4"), post("", "h5")}})});
  // Pages are needed just for the two conversations whose hits are kept, "open:a" and "udm:z". The
  // dropped hits cause no further reading.
  fx.transport->on_send({frame_of(proto::OpenHistory{"open:a", {}, false})});
  fx.transport->on_send({frame_of(proto::OpenHistory{"udm:z", {}, false})});
  auto hits = run_op(oc::search_open(*fx.state, "q", std::nullopt)).value();
  // Five hits come in and two remain. "h3" and "h4" keep the server's order after those around
  // them are left out.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].message.id, "h3");
  EXPECT_EQ(hits[1].message.id, "h4");
  // The counter has grown over the whole test: two posts in the first pin reply, two in the
  // second, and the three dropped hits h1, h2 and h5, which makes 2 + 2 + 3 = 7. "p1" counts
  // although its message was shown, since the server's text for it was still discarded.
  EXPECT_EQ(core_metrics(*fx.state).unsupported, 7u);
}

}  // namespace
}  // namespace velnor
