// The plugin commands against the fake core: the payload each sends, field for field and unchanged, the
// answer it gives for the core's reply, and the argument errors that keep anything from being sent.

#include <gtest/gtest.h>

#include "desktop/notifications/notification_commands.h"
#include "desktop/tests/core_command_cases.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;

// The message id that the fake core hands back in the rows answered with answers(kCarrier). The
// commands under test never look inside it, so one value serves notes, polls and artifacts alike.
const std::string kCarrier = "msg:00112233445566778899aabbccddeeff";
// A successful answer is JSON, so a returned string keeps its quotes: the body is "msg:..." with
// the quotes in it. A refusal is compared as bare text, such as note_bad_title, without quotes.
// This constant is built from kCarrier at start-up and must stay below it, since globals in one
// source file are initialised from top to bottom.
const std::string kCarrierAnswer = "\"" + kCarrier + "\"";

// Each command is tried with a success, with a failure whose text comes back word for word, or
// with arguments that never reach the core. The plugin id " Polls " and the scope "Mods" arrive
// with their spaces and capitals, so any trimming or case folding added to the commands would fail
// here.
TEST(PluginPolicyCommands, SendTheirFieldsAndAnswer) {
  // The order of the member pointers is the order of the values in the expected array. Here
  // workspace, plugin and switch give ["ws:1","polls",true]; swapping the first two pointers would
  // give ["polls","ws:1",true] and break the rows, although the command itself had not changed.
  const auto workspace = fields<&c::SetWorkspacePlugin::workspace_id, &c::SetWorkspacePlugin::plugin_id,
                                &c::SetWorkspacePlugin::enabled>();
  // An empty editScope is sent as "" and is a valid argument, while leaving the key out is refused
  // with "missing required key editScope". The two must stay apart: a default for the missing key
  // would hide a mistake in the caller.
  const auto channel = fields<&c::SetChannelPluginPolicy::conv, &c::SetChannelPluginPolicy::plugin_id,
                              &c::SetChannelPluginPolicy::enabled, &c::SetChannelPluginPolicy::create_scope,
                              &c::SetChannelPluginPolicy::edit_scope>();
  // A payload of one field is still compared as an array, hence ["ch:1"] and not a bare string.
  const auto note_scope = fields<&c::NoteEditScope::conv>();
  const auto artifact_scope = fields<&c::ArtifactReviseScope::conv>();
  // The reply to this check is a struct, and ScopeCheck{true, false} must become
  // {"enabled":true,"allowed":false}. The two flags differ on purpose in the row: with equal
  // values, a mix-up of the two names would go unnoticed.
  const auto scope = fields<&c::PluginScopeCheck::plugin_id, &c::PluginScopeCheck::conv>();
  // A row holds the command, its arguments, the core's reply, the expected outcome and, where a
  // payload arrives, its reader and expected text. A nullptr reply marks arguments refused before
  // sending, so such rows end early. closed() ends early too, with "core actor stopped", whereas
  // drops() still lists the payload: there the command did arrive and only its answer was lost,
  // which gives the longer timeout text.
  const CoreCase cases[] = {
      {"set_workspace_plugin", R"({"workspaceId":"ws:1","pluginId":"polls","enabled":true})", succeeds(),
       {true, "null"}, workspace, R"(["ws:1","polls",true])"},
      {"set_workspace_plugin", R"({"workspaceId":"ws:1","pluginId":" Polls ","enabled":false})",
       fails("request refused (set workspace plugin)"), {false, "request refused (set workspace plugin)"}, workspace,
       R"(["ws:1"," Polls ",false])"},
      {"set_workspace_plugin", R"({"workspaceId":"ws:1","pluginId":"polls","enabled":"true"})", nullptr,
       {false, R"(invalid args `enabled` for command `set_workspace_plugin`: invalid type: string "true", expected a boolean)"}},
      {"set_workspace_plugin", R"({"workspaceId":"ws:1","pluginId":"polls","enabled":1})", nullptr,
       {false, "invalid args `enabled` for command `set_workspace_plugin`: invalid type: integer `1`, expected a boolean"}},
      {"set_workspace_plugin", R"({"workspaceId":"ws:1","pluginId":"polls"})", nullptr,
       {false, "command set_workspace_plugin missing required key enabled"}},
      {"set_channel_plugin_policy",
       R"({"conv":"ch:1","pluginId":"notes","enabled":true,"createScope":"Mods","editScope":""})", succeeds(),
       {true, "null"}, channel, R"(["ch:1","notes",true,"Mods",""])"},
      {"set_channel_plugin_policy",
       R"({"conv":"ch:1","pluginId":"notes","enabled":false,"createScope":"mods","editScope":"everyone"})",
       fails("transport error: closed awaiting set channel plugin policy"),
       {false, "transport error: closed awaiting set channel plugin policy"}, channel,
       R"(["ch:1","notes",false,"mods","everyone"])"},
      {"set_channel_plugin_policy", R"({"conv":"ch:1","pluginId":"notes","enabled":true,"createScope":"mods"})",
       nullptr, {false, "command set_channel_plugin_policy missing required key editScope"}},
      {"note_edit_scope", R"({"conv":"ch:1"})", answers("mods"), {true, R"("mods")"}, note_scope, R"(["ch:1"])"},
      {"note_edit_scope", R"({"conv":"ch:1"})", closed(), {false, "core actor stopped"}},
      {"note_edit_scope", R"({})", nullptr, {false, "command note_edit_scope missing required key conv"}},
      {"artifact_revise_scope", R"({"conv":"open:1"})", answers("creator"), {true, R"("creator")"}, artifact_scope,
       R"(["open:1"])"},
      {"artifact_revise_scope", R"({"conv":"open:1"})", drops(),
       {false, "core command timed out or the core actor stopped"}, artifact_scope, R"(["open:1"])"},
      {"plugin_scope", R"({"pluginId":"polls","conv":"ch:1"})", answers(c::ScopeCheck{true, false}),
       {true, R"({"enabled":true,"allowed":false})"}, scope, R"(["polls","ch:1"])"},
      {"plugin_scope", R"({"conv":"ch:1"})", nullptr, {false, "command plugin_scope missing required key pluginId"}},
  };
  run_cases(cases);
}

TEST(PluginPolicyCommands, NeedAServerEvenForTheScopeQueries) {
  // Neither query may fall back on a scope of its own when there is nobody to ask. A built-in
  // default would show up here as a successful answer with a quoted scope in place of the error.
  FakeCoreShell s;  // no core in place
  for (const char* command : {"note_edit_scope", "artifact_revise_scope"}) {
    // The arguments are complete, so the missing server is the one thing left to report. The
    // parentheses around ReplyOutcome are needed because the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the comma inside them.
    EXPECT_EQ(s.invoke(command, R"({"conv":"ch:1"})"),
              (platform::ReplyOutcome{false, "no server configured — set your server URL first"}));
  }
  // Two things are wrong at once here: filesJson is absent and no server is set. The answer names
  // the missing key, which is what proves the order of the two checks; with complete arguments
  // either order would pass.
  EXPECT_EQ(s.invoke("create_note", R"({"conv":"ch:1","title":"t","body":"b","edit":""})"),
            (platform::ReplyOutcome{false, "command create_note missing required key filesJson"}))
      << "the arguments are read before the server is looked for";
}

// Judging the texts is left to the core. A title of "  Plan  " keeps its spaces, and a wholly
// empty note is still sent and comes back as note_bad_title from the core's reply. A check added
// in the command would stop the second payload from arriving and fail that row.
TEST(NoteCommands, SendTheirTextsUnchanged) {
  // filesJson is a string that holds JSON, not JSON itself. The text " [] " passes with its
  // spaces, while a real array in its place is refused as "invalid type: sequence, expected a
  // string".
  const auto create = fields<&c::CreateNote::conv, &c::CreateNote::title, &c::CreateNote::body,
                             &c::CreateNote::files_json, &c::CreateNote::edit>();
  const auto edit = fields<&c::EditNote::conv, &c::EditNote::note_id, &c::EditNote::title, &c::EditNote::body,
                           &c::EditNote::files_json>();
  // The operations are JSON inside a JSON string, so their quotes are escaped in the arguments and
  // again in the expected payload. Reading removes one layer and printing puts it back, so equal
  // escapes on both sides mean the text was neither parsed nor rewritten. A null is not taken for
  // an empty text: it is refused as "unit value".
  const auto ops = fields<&c::NoteOps::conv, &c::NoteOps::note_id, &c::NoteOps::ops_json, &c::NoteOps::files_json>();
  // stateJson is what sets this command apart from edit_note in its arguments, and it is required:
  // the row without it is refused although all the other keys are there.
  const auto snap = fields<&c::NoteSnapshot::conv, &c::NoteSnapshot::note_id, &c::NoteSnapshot::title,
                           &c::NoteSnapshot::body, &c::NoteSnapshot::files_json, &c::NoteSnapshot::state_json>();
  // The scope is not checked on this side. An empty edit goes through, and "mods" is sent as well
  // and then refused by the core's own note_bad_scope.
  const auto share = fields<&c::ShareNote::conv, &c::ShareNote::note_id, &c::ShareNote::edit>();
  // The row sends hidden as false because that is the value a careless test for presence would
  // lose. False must reach the core as false, and only a missing key is an error.
  const auto hide = fields<&c::HideNote::conv, &c::HideNote::note_id, &c::HideNote::hidden>();
  // A note id of three spaces is sent as it is. The refusal trust_gate:bob carries a user name
  // after the colon, and the answer must keep that whole text, not just the part before it.
  const auto remove = fields<&c::RemoveNote::conv, &c::RemoveNote::note_id>();
  const CoreCase cases[] = {
      {"create_note", R"({"conv":"ch:1","title":"  Plan  ","body":" b ","filesJson":" [] ","edit":"Everyone"})",
       answers(kCarrier), {true, kCarrierAnswer}, create, R"(["ch:1","  Plan  "," b "," [] ","Everyone"])"},
      {"create_note", R"({"conv":"ch:1","title":"","body":"","filesJson":"","edit":""})", fails("note_bad_title"),
       {false, "note_bad_title"}, create, R"(["ch:1","","","",""])"},
      {"create_note", R"({"conv":"ch:1","title":"t","body":"b","filesJson":[],"edit":""})", nullptr,
       {false, "invalid args `filesJson` for command `create_note`: invalid type: sequence, expected a string"}},
      {"edit_note", R"({"conv":"ch:1","noteId":" n1 ","title":"t","body":"b","filesJson":""})", answers(kCarrier),
       {true, kCarrierAnswer}, edit, R"(["ch:1"," n1 ","t","b",""])"},
      {"edit_note", R"({"conv":"ch:1","noteId":"n1","title":"t","body":"b","filesJson":""})", fails("notes_disabled"),
       {false, "notes_disabled"}, edit, R"(["ch:1","n1","t","b",""])"},
      {"edit_note", R"({"conv":"ch:1","title":"t","body":"b","filesJson":""})", nullptr,
       {false, "command edit_note missing required key noteId"}},
      {"note_ops", R"({"conv":"dm:1","noteId":"n1","opsJson":"[{\"k\":\"d\",\"s\":\"a1\",\"c\":1,\"n\":2}]","filesJson":""})",
       answers(kCarrier), {true, kCarrierAnswer}, ops, R"(["dm:1","n1","[{\"k\":\"d\",\"s\":\"a1\",\"c\":1,\"n\":2}]",""])"},
      {"note_ops", R"({"conv":"dm:1","noteId":"n1","opsJson":null,"filesJson":""})", nullptr,
       {false, "invalid args `opsJson` for command `note_ops`: invalid type: unit value, expected a string"}},
      {"note_snapshot", R"({"conv":"dm:1","noteId":"n1","title":"t","body":"ab","filesJson":"","stateJson":"{}"})",
       answers(kCarrier), {true, kCarrierAnswer}, snap, R"(["dm:1","n1","t","ab","","{}"])"},
      {"note_snapshot", R"({"conv":"dm:1","noteId":"n1","title":"t","body":"ab","filesJson":""})", nullptr,
       {false, "command note_snapshot missing required key stateJson"}},
      {"share_note", R"({"conv":"ch:1","noteId":"n1","edit":""})", answers(kCarrier), {true, kCarrierAnswer}, share,
       R"(["ch:1","n1",""])"},
      {"share_note", R"({"conv":"ch:1","noteId":"n1","edit":"mods"})", fails("note_bad_scope"),
       {false, "note_bad_scope"}, share, R"(["ch:1","n1","mods"])"},
      {"hide_note", R"({"conv":"ch:1","noteId":"n1","hidden":false})", answers(kCarrier), {true, kCarrierAnswer},
       hide, R"(["ch:1","n1",false])"},
      {"hide_note", R"({"conv":"ch:1","noteId":"n1"})", nullptr, {false, "command hide_note missing required key hidden"}},
      {"remove_note", R"({"conv":"ch:1","noteId":"   "})", fails("note_bad_target"), {false, "note_bad_target"}, remove,
       R"(["ch:1","   "])"},
      {"remove_note", R"({"conv":"ch:1","noteId":"n1"})", fails("trust_gate:bob"), {false, "trust_gate:bob"}, remove,
       R"(["ch:1","n1"])"},
  };
  run_cases(cases);
}

TEST(PollCommands, SendTheirFieldsAndAnswer) {
  // closesAt is the optional key: left out or given as null, it reaches the core as null either
  // way. The row with -9223372036854775808, the lowest 64-bit integer, shows that no range is
  // imposed. Its digits without the sign are one past the largest such integer, so reading them
  // first and negating afterwards would overflow.
  const auto create = fields<&c::CreatePoll::conv, &c::CreatePoll::question, &c::CreatePoll::options,
                             &c::CreatePoll::multi, &c::CreatePoll::closes_at>();
  // Choices are unsigned 32-bit numbers, and only that range is checked here. -1 and 4294967296,
  // one more than the largest value 4294967295, are refused before sending. An empty list and the
  // repeated [1,1] fit the type, so they are sent and the core decides about them.
  const auto vote = fields<&c::VotePoll::conv, &c::VotePoll::poll_id, &c::VotePoll::choice>();
  const auto close = fields<&c::ClosePoll::conv, &c::ClosePoll::poll_id>();
  // Types are checked inside lists too: in ["a",2] the second entry spoils the whole argument and
  // nothing is sent. A list with a single option has the right type, so it does reach the core,
  // which answers poll_bad_options.
  const CoreCase cases[] = {
      {"create_poll", R"({"conv":"ch:1","question":" Lunch? ","options":[" a","b "],"multi":false})",
       answers(kCarrier), {true, kCarrierAnswer}, create, R"(["ch:1"," Lunch? ",[" a","b "],false,null])"},
      {"create_poll", R"({"conv":"ch:1","question":"q","options":["a","b"],"multi":true,"closesAt":null})",
       answers(kCarrier), {true, kCarrierAnswer}, create, R"(["ch:1","q",["a","b"],true,null])"},
      {"create_poll", R"({"conv":"ch:1","question":"q","options":["a","b"],"multi":true,"closesAt":-9223372036854775808})",
       answers(kCarrier), {true, kCarrierAnswer}, create, R"(["ch:1","q",["a","b"],true,-9223372036854775808])"},
      {"create_poll", R"({"conv":"ch:1","question":"q","options":["a"],"multi":false})", fails("poll_bad_options"),
       {false, "poll_bad_options"}, create, R"(["ch:1","q",["a"],false,null])"},
      {"create_poll", R"({"conv":"ch:1","question":"q","options":["a","b"],"multi":false})", fails("polls_mods_only"),
       {false, "polls_mods_only"}, create, R"(["ch:1","q",["a","b"],false,null])"},
      {"create_poll", R"({"conv":"ch:1","question":"q","options":["a","b"]})", nullptr,
       {false, "command create_poll missing required key multi"}},
      {"create_poll", R"({"conv":"ch:1","question":"q","options":["a","b"],"multi":false,"closesAt":1.5})", nullptr,
       {false, "invalid args `closesAt` for command `create_poll`: invalid type: floating point `1.5`, expected i64"}},
      {"create_poll", R"({"conv":"ch:1","question":"q","options":["a",2],"multi":false})", nullptr,
       {false, "invalid args `options` for command `create_poll`: invalid type: integer `2`, expected a string"}},
      {"vote_poll", R"({"conv":"ch:1","pollId":"p1","choice":[]})", answers(kCarrier), {true, kCarrierAnswer}, vote,
       R"(["ch:1","p1",[]])"},
      {"vote_poll", R"({"conv":"ch:1","pollId":"p1","choice":[1,1]})", fails("poll_bad_choice"),
       {false, "poll_bad_choice"}, vote, R"(["ch:1","p1",[1,1]])"},
      {"vote_poll", R"({"conv":"ch:1","pollId":"p1","choice":[-1]})", nullptr,
       {false, "invalid args `choice` for command `vote_poll`: invalid value: integer `-1`, expected u32"}},
      {"vote_poll", R"({"conv":"ch:1","pollId":"p1","choice":[4294967296]})", nullptr,
       {false, "invalid args `choice` for command `vote_poll`: invalid value: integer `4294967296`, expected u32"}},
      {"close_poll", R"({"conv":"ch:1","pollId":" "})", fails("poll_bad_target"), {false, "poll_bad_target"}, close,
       R"(["ch:1"," "])"},
      {"close_poll", R"({"conv":"ch:1","pollId":"p1"})", answers(kCarrier), {true, kCarrierAnswer}, close,
       R"(["ch:1","p1"])"},
      {"close_poll", R"({"conv":"ch:1"})", nullptr, {false, "command close_poll missing required key pollId"}},
  };
  run_cases(cases);
}

TEST(ArtifactCommands, SendTheirFieldsAndAnswer) {
  // The file text in the first row ends with a space after its closing brace, and that space must
  // arrive. Parsing the text and writing it out again would drop it. An object given in place of
  // the string is refused as "map".
  const auto publish = fields<&c::PublishArtifact::conv, &c::PublishArtifact::title, &c::PublishArtifact::file_json>();
  // The note may be empty but not absent: "" is sent as the last value, and without the key the
  // command is refused.
  const auto revise = fields<&c::ReviseArtifact::conv, &c::ReviseArtifact::artifact_id, &c::ReviseArtifact::title,
                             &c::ReviseArtifact::file_json, &c::ReviseArtifact::note>();
  // The text "true" is not converted to a boolean. Accepting it would make the command looser than
  // the others, which refuse the same thing.
  const auto hide = fields<&c::HideArtifact::conv, &c::HideArtifact::artifact_id, &c::HideArtifact::hidden>();
  // Both rows send the same arguments and differ only in the core's reply, so the answer can come
  // from nowhere but that reply.
  const auto remove = fields<&c::RemoveArtifact::conv, &c::RemoveArtifact::artifact_id>();
  const CoreCase cases[] = {
      {"publish_artifact", R"({"conv":"ch:1","title":" Report ","fileJson":"{\"name\":\"r.html\"} "})",
       answers(kCarrier), {true, kCarrierAnswer}, publish, R"(["ch:1"," Report ","{\"name\":\"r.html\"} "])"},
      {"publish_artifact", R"({"conv":"ch:1","title":"","fileJson":"{}"})", fails("artifact_bad_file"),
       {false, "artifact_bad_file"}, publish, R"(["ch:1","","{}"])"},
      {"publish_artifact", R"({"conv":"ch:1","title":"t","fileJson":{}})", nullptr,
       {false, "invalid args `fileJson` for command `publish_artifact`: invalid type: map, expected a string"}},
      {"revise_artifact", R"({"conv":"ch:1","artifactId":"a1","title":"t","fileJson":"{}","note":""})",
       answers(kCarrier), {true, kCarrierAnswer}, revise, R"(["ch:1","a1","t","{}",""])"},
      {"revise_artifact", R"({"conv":"ch:1","artifactId":"a1","title":"t","fileJson":"{}"})", nullptr,
       {false, "command revise_artifact missing required key note"}},
      {"hide_artifact", R"({"conv":"ch:1","artifactId":"a1","hidden":true})", answers(kCarrier), {true, kCarrierAnswer},
       hide, R"(["ch:1","a1",true])"},
      {"hide_artifact", R"({"conv":"ch:1","artifactId":"a1","hidden":"true"})", nullptr,
       {false, R"(invalid args `hidden` for command `hide_artifact`: invalid type: string "true", expected a boolean)"}},
      {"remove_artifact", R"({"conv":"ch:1","artifactId":"a1"})", fails("artifacts_disabled"),
       {false, "artifacts_disabled"}, remove, R"(["ch:1","a1"])"},
      {"remove_artifact", R"({"conv":"ch:1","artifactId":"a1"})", answers(kCarrier), {true, kCarrierAnswer}, remove,
       R"(["ch:1","a1"])"},
  };
  run_cases(cases);
}

TEST(PluginSignalCommands, SendTheirFieldsAndAnswerNull) {
  // The payload is opaque text: {"x":1} is accepted as a string and refused as an object. A blank
  // plugin id and an empty recipient are sent too, since "plugin id required" is the core's answer
  // and not one given on this side.
  const auto signal = fields<&c::SendPluginSignal::conv, &c::SendPluginSignal::plugin_id,
                             &c::SendPluginSignal::to_user, &c::SendPluginSignal::payload>();
  // The kind of conversation is not examined before sending: both "" and "self:1" reach the core,
  // which refuses each with its own text. The number 7 is not turned into "7".
  const auto ring = fields<&c::HuddleRing::conv>();
  // succeeds() carries no value, so these commands answer with the JSON text null where the note,
  // poll and artifact commands answer with a message id.
  const CoreCase cases[] = {
      {"send_plugin_signal", R"({"conv":"dm:1","pluginId":" ","toUser":"","payload":"{\"x\":1}"})", succeeds(),
       {true, "null"}, signal, R"(["dm:1"," ","","{\"x\":1}"])"},
      {"send_plugin_signal", R"({"conv":"dm:1","pluginId":"","toUser":"bob","payload":""})",
       fails("plugin id required"), {false, "plugin id required"}, signal, R"(["dm:1","","bob",""])"},
      {"send_plugin_signal", R"({"conv":"open:1","pluginId":"p","toUser":"bob","payload":"x"})",
       fails("transport error: not connected"), {false, "transport error: not connected"}, signal,
       R"(["open:1","p","bob","x"])"},
      {"send_plugin_signal", R"({"conv":"dm:1","pluginId":"p","toUser":"bob","payload":{"x":1}})", nullptr,
       {false, "invalid args `payload` for command `send_plugin_signal`: invalid type: map, expected a string"}},
      {"send_plugin_signal", R"({"conv":"dm:1","pluginId":"p","payload":"x"})", nullptr,
       {false, "command send_plugin_signal missing required key toUser"}},
      {"huddle_ring", R"({"conv":"dm:1"})", succeeds(), {true, "null"}, ring, R"(["dm:1"])"},
      {"huddle_ring", R"({"conv":""})", fails("conversation required"), {false, "conversation required"}, ring,
       R"([""])"},
      {"huddle_ring", R"({"conv":"self:1"})", fails("huddle rings are peer-conversation only"),
       {false, "huddle rings are peer-conversation only"}, ring, R"(["self:1"])"},
      {"huddle_ring", R"({"conv":7})", nullptr,
       {false, "invalid args `conv` for command `huddle_ring`: invalid type: integer `7`, expected a string"}},
  };
  run_cases(cases);
}

TEST(NotificationPermissionCommands, AreAlwaysGranted) {
  // The shell is given the notification rows and nothing else. A handler that began to use
  // application state or the core would find neither here.
  shell::testing::TestShell bare({notification_command_rows()});  // no AppState, no server, no core
  for (const char* command : {"notification_permission_state", "request_notification_permission"}) {
    EXPECT_EQ(bare.invoke(command, "{}"), (platform::ReplyOutcome{true, R"("granted")"})) << command;
    // The arguments are ignored, not merely optional: a list has no named keys to read, and the
    // answer stays the same. A handler that started to parse its arguments would fail on this line
    // or the next.
    EXPECT_EQ(bare.invoke(command, R"([1,"x"])"), (platform::ReplyOutcome{true, R"("granted")"})) << command;
    // Raw bytes are the other form a request can take, and 1, 2, 3 is not JSON text, so the answer
    // cannot depend on parsing the request.
    EXPECT_EQ(bare.invoke_bytes(command, {1, 2, 3}), (platform::ReplyOutcome{true, R"("granted")"})) << command;
  }
}

}  // namespace
}  // namespace velnor::desktop
