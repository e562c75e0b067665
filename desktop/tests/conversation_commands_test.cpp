// The conversation commands against the fake core: the payload each sends, field for field, and the
// answer it gives for the core's reply.

#include <gtest/gtest.h>

#include "desktop/tests/core_command_cases.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;

// Covers the commands that open a conversation or ask about a peer. Rows with a null script and no
// field list are refused while their arguments are read, and run_cases then expects that nothing
// reached the core.
TEST(ConversationOpeningCommands, SendTheirFieldsAndAnswerTheCoresReply) {
  // Each selector fixes the order in which the members appear in the expected payload. With peers
  // before workspace_id, the arguments {"peers":["b","a","a",""],"workspaceId":"w"} must arrive as
  // [["b","a","a",""],"w"], with the repeated and the empty peer still there.
  const auto open_dm = fields<&c::OpenDm::peer, &c::OpenDm::workspace_id>();
  const auto open_group_dm = fields<&c::OpenGroupDm::peers, &c::OpenGroupDm::workspace_id>();
  const auto open_udm = fields<&c::OpenUnsecuredDm::peer, &c::OpenUnsecuredDm::workspace_id>();
  const auto accept = fields<&c::AcceptUnsecuredDm::conv, &c::AcceptUnsecuredDm::accept>();
  const auto reachability = fields<&c::UserReachability::user_id, &c::UserReachability::workspace_id>();
  // The core replies with the bare text; the expected answer puts quotes around it, since a reply
  // is written as JSON.
  const std::string dm = "dm:0123456789abcdef0123456789abcdef";
  // The rows pass on well-typed values without judging them: an empty peer, an empty workspace and
  // an empty list of peers all reach the core, and the refusal text is the core's own. An empty
  // reply text is answered as "" and not as null. A dropped reply still lists its payload, because
  // the command had arrived by then; a closed queue lists none, because nothing could be queued.
  const CoreCase cases[] = {
      {"open_dm", R"({"peer":"bob","workspaceId":"ws:team"})", answers(dm), {true, "\"" + dm + "\""}, open_dm,
       R"(["bob","ws:team"])"},
      {"open_dm", R"({"peer":"","workspaceId":""})", fails("not found"), {false, "not found"}, open_dm,
       R"(["",""])"},
      {"open_dm", R"({"peer":"bob","workspaceId":"w"})", fails("encrypted DMs are disabled in compliance mode (S32)"),
       {false, "encrypted DMs are disabled in compliance mode (S32)"}, open_dm, R"(["bob","w"])"},
      {"open_dm", R"({"peer":"bob","workspaceId":null})", nullptr,
       {false, "invalid args `workspaceId` for command `open_dm`: invalid type: unit value, expected a string"}},
      {"open_group_dm", R"({"peers":["b","a","a",""],"workspaceId":"w"})", answers("gdm:1"), {true, R"("gdm:1")"},
       open_group_dm, R"([["b","a","a",""],"w"])"},
      {"open_group_dm", R"({"peers":[],"workspaceId":"w"})",
       fails("a Group DM needs at least 2 other users — use a DM for one peer"),
       {false, "a Group DM needs at least 2 other users — use a DM for one peer"}, open_group_dm, R"([[],"w"])"},
      {"open_group_dm", R"({"peers":["a",1],"workspaceId":"w"})", nullptr,
       {false, "invalid args `peers` for command `open_group_dm`: invalid type: integer `1`, expected a string"}},
      {"open_unsecured_dm", R"({"peer":"bob","workspaceId":"w"})", answers("udm:1"), {true, R"("udm:1")"}, open_udm,
       R"(["bob","w"])"},
      {"open_unsecured_dm", R"({"peer":"bob","workspaceId":"w"})", fails("unsecured_not_accepted"),
       {false, "unsecured_not_accepted"}, open_udm, R"(["bob","w"])"},
      {"accept_unsecured_dm", R"({"conv":"udm:1","accept":false})", answers("declined"), {true, R"("declined")"},
       accept, R"(["udm:1",false])"},
      {"accept_unsecured_dm", R"({"conv":"udm:1","accept":true})", answers(""), {true, R"("")"}, accept,
       R"(["udm:1",true])"},
      {"accept_unsecured_dm", R"({"conv":"udm:1"})", nullptr,
       {false, "command accept_unsecured_dm missing required key accept"}},
      {"accept_unsecured_dm", R"({"conv":"udm:1","accept":"true"})", nullptr,
       {false, R"(invalid args `accept` for command `accept_unsecured_dm`: invalid type: string "true", expected a boolean)"}},
      {"user_reachability", R"({"userId":"bob","workspaceId":"w"})", answers(c::Reachability{"bob", false, false, false}),
       {true, R"({"userId":"bob","hasSecureDevice":false,"acceptsUnsecured":false,"isKnown":false})"}, reachability,
       R"(["bob","w"])"},
      {"user_reachability", R"({"userId":"bob","workspaceId":"w"})", fails("unknown_user"),
       {false, "unknown_user"}, reachability, R"(["bob","w"])"},
      {"user_reachability", R"({"userId":"bob","workspaceId":"w"})", drops(),
       {false, "core command timed out or the core actor stopped"}, reachability, R"(["bob","w"])"},
      {"open_dm", R"({"peer":"bob","workspaceId":"w"})", closed(), {false, "core actor stopped"}},
  };
  // Each case runs against a fresh fake core, so a queue closed by one case does not affect the
  // next and the count of received commands starts at zero. Cases can be added or moved freely.
  run_cases(cases);
}

// Covers the channel commands. Those that change a channel have no reply value, so their success
// is answered as null, whereas create_channel answers the id of the new channel.
TEST(ChannelCommands, SendTheirFieldsAndAnswerTheCoresReply) {
  const auto create = fields<&c::CreateChannel::name, &c::CreateChannel::workspace_id>();
  const auto add = fields<&c::AddToChannel::conv, &c::AddToChannel::peer>();
  // The member is device_id, but the page's key is deviceId, and an error about a missing argument
  // names the page's key.
  const auto offboard = fields<&c::Offboard::conv, &c::Offboard::device_id>();
  const auto topic = fields<&c::UpdateTopic::conv, &c::UpdateTopic::topic>();
  // Used both as the failure the core is told to give and as the expected answer, so the case
  // fails if the row adds to the text or rewords it on the way.
  const char* compliance = "encrypted channels are disabled in compliance mode (S32) — create an Open channel instead";
  // A name or topic may be empty and is sent as it is. The update_topic rows go through all four
  // outcomes of a call that got past its arguments: a reply, a failure from the core, a reply that
  // never comes, and a queue that is already closed. The last two have different texts, which tell
  // whether the command was ever queued.
  const CoreCase cases[] = {
      {"create_channel", R"({"name":"general","workspaceId":"ws:team"})", answers("ch:1"), {true, R"("ch:1")"}, create,
       R"(["general","ws:team"])"},
      {"create_channel", R"({"name":"","workspaceId":"w"})", answers("ch:2"), {true, R"("ch:2")"}, create,
       R"(["","w"])"},
      {"create_channel", R"({"name":"g","workspaceId":"w"})", fails(compliance), {false, compliance}, create,
       R"(["g","w"])"},
      {"create_channel", R"({"workspaceId":"w"})", nullptr, {false, "command create_channel missing required key name"}},
      {"add_to_channel", R"({"conv":"ch:1","peer":"bob"})", succeeds(), {true, "null"}, add, R"(["ch:1","bob"])"},
      {"add_to_channel", R"({"conv":"open:1","peer":"bob"})",
       fails("crypto error: device attestation failed verification (DN38)"),
       {false, "crypto error: device attestation failed verification (DN38)"}, add, R"(["open:1","bob"])"},
      {"add_to_channel", R"({"conv":"ch:1","peer":null})", nullptr,
       {false, "invalid args `peer` for command `add_to_channel`: invalid type: unit value, expected a string"}},
      {"offboard", R"({"conv":"ch:1","deviceId":"dev-b"})", succeeds(), {true, "null"}, offboard,
       R"(["ch:1","dev-b"])"},
      {"offboard", R"({"conv":"ch:1","deviceId":"dev-x"})", fails("not found"), {false, "not found"}, offboard,
       R"(["ch:1","dev-x"])"},
      {"offboard", R"({"conv":"ch:1"})", nullptr, {false, "command offboard missing required key deviceId"}},
      {"update_topic", R"({"conv":"ch:1","topic":""})", succeeds(), {true, "null"}, topic, R"(["ch:1",""])"},
      {"update_topic", R"({"conv":"ch:1","topic":"t"})", fails("storage error: disk full"),
       {false, "storage error: disk full"}, topic, R"(["ch:1","t"])"},
      {"update_topic", R"({"conv":"ch:1","topic":"t"})", drops(),
       {false, "core command timed out or the core actor stopped"}, topic, R"(["ch:1","t"])"},
      {"update_topic", R"({"conv":"ch:1","topic":"t"})", closed(), {false, "core actor stopped"}},
  };
  // The checks inside do not stop at a failure, so one run reports every broken row, each traced
  // by its command and arguments.
  run_cases(cases);
}

}  // namespace
}  // namespace velnor::desktop
