/*
 * Binds the interface's plugin commands to core commands through constant tables, with no plugin
 * logic of its own. A field table maps JSON keys to the members of one command struct, and a row
 * in kPluginRows publishes that table under the interface's command name. No row here names a
 * reply view function, so a command whose reply needs reshaping would be the first to add one.
 * Notes, polls and artifacts follow one pattern: creation takes a conversation and content, and
 * later commands add the id of the item they act on.
 */
#include "desktop/plugins/plugin_commands.h"

#include "desktop/road/core_road.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

// Policies and the scope queries.
constexpr json::Field<c::SetWorkspacePlugin> kSetWorkspacePluginArgs[] = {
    arg<&c::SetWorkspacePlugin::workspace_id>("workspaceId"),
    arg<&c::SetWorkspacePlugin::plugin_id>("pluginId"),
    arg<&c::SetWorkspacePlugin::enabled>("enabled"),
};
// The channel policy is keyed by conversation instead of workspace and adds two scopes to the
// enabled flag. All of them travel in one command, so a caller changing one scope should supply
// the other values it means to keep.
constexpr json::Field<c::SetChannelPluginPolicy> kSetChannelPluginPolicyArgs[] = {
    arg<&c::SetChannelPluginPolicy::conv>("conv"),
    arg<&c::SetChannelPluginPolicy::plugin_id>("pluginId"),
    arg<&c::SetChannelPluginPolicy::enabled>("enabled"),
    arg<&c::SetChannelPluginPolicy::create_scope>("createScope"),
    arg<&c::SetChannelPluginPolicy::edit_scope>("editScope"),
};
// This and the artifact query below ask about a whole conversation, so they carry no note or
// artifact id.
constexpr json::Field<c::NoteEditScope> kNoteEditScopeArgs[] = {
    arg<&c::NoteEditScope::conv>("conv"),
};
constexpr json::Field<c::ArtifactReviseScope> kArtifactReviseScopeArgs[] = {
    arg<&c::ArtifactReviseScope::conv>("conv"),
};
// The window's own question: whether a plugin is usable in a conversation and whether the user may create
// with it there, as the core's own check answers it, so that it offers nothing the core would refuse.
constexpr json::Field<c::PluginScopeCheck> kPluginScopeArgs[] = {
    arg<&c::PluginScopeCheck::plugin_id>("pluginId"),
    arg<&c::PluginScopeCheck::conv>("conv"),
};

// Notes: the JSON documents go to the core as the texts the interface wrote.
constexpr json::Field<c::CreateNote> kCreateNoteArgs[] = {
    arg<&c::CreateNote::conv>("conv"),
    arg<&c::CreateNote::title>("title"),
    arg<&c::CreateNote::body>("body"),
    arg<&c::CreateNote::files_json>("filesJson"),
    arg<&c::CreateNote::edit>("edit"),
};
// There is no edit flag here, unlike create_note: on an existing note that flag is carried by
// share_note, so changing the content and changing the sharing are separate commands.
constexpr json::Field<c::EditNote> kEditNoteArgs[] = {
    arg<&c::EditNote::conv>("conv"),
    arg<&c::EditNote::note_id>("noteId"),
    arg<&c::EditNote::title>("title"),
    arg<&c::EditNote::body>("body"),
    arg<&c::EditNote::files_json>("filesJson"),
};
// Sends operations in opsJson where edit_note sends a whole title and body; filesJson is present
// in both.
constexpr json::Field<c::NoteOps> kNoteOpsArgs[] = {
    arg<&c::NoteOps::conv>("conv"),
    arg<&c::NoteOps::note_id>("noteId"),
    arg<&c::NoteOps::ops_json>("opsJson"),
    arg<&c::NoteOps::files_json>("filesJson"),
};
// Holds everything edit_note holds plus stateJson, so the readable content and the state document
// arrive in one command and can't be split between two.
constexpr json::Field<c::NoteSnapshot> kNoteSnapshotArgs[] = {
    arg<&c::NoteSnapshot::conv>("conv"),
    arg<&c::NoteSnapshot::note_id>("noteId"),
    arg<&c::NoteSnapshot::title>("title"),
    arg<&c::NoteSnapshot::body>("body"),
    arg<&c::NoteSnapshot::files_json>("filesJson"),
    arg<&c::NoteSnapshot::state_json>("stateJson"),
};
constexpr json::Field<c::ShareNote> kShareNoteArgs[] = {
    arg<&c::ShareNote::conv>("conv"),
    arg<&c::ShareNote::note_id>("noteId"),
    arg<&c::ShareNote::edit>("edit"),
};
// The hidden flag carries the wanted state, so the same command hides a note and shows it again.
constexpr json::Field<c::HideNote> kHideNoteArgs[] = {
    arg<&c::HideNote::conv>("conv"),
    arg<&c::HideNote::note_id>("noteId"),
    arg<&c::HideNote::hidden>("hidden"),
};
// Takes no flag, unlike hide_note, and this table offers no command that reverses a removal.
constexpr json::Field<c::RemoveNote> kRemoveNoteArgs[] = {
    arg<&c::RemoveNote::conv>("conv"),
    arg<&c::RemoveNote::note_id>("noteId"),
};

// Polls.
constexpr json::Field<c::CreatePoll> kCreatePollArgs[] = {
    arg<&c::CreatePoll::conv>("conv"),
    arg<&c::CreatePoll::question>("question"),
    arg<&c::CreatePoll::options>("options"),
    arg<&c::CreatePoll::multi>("multi"),
    arg<&c::CreatePoll::closes_at>("closesAt"),
};
// The vote is one field, choice, whether or not the poll was created with multi.
constexpr json::Field<c::VotePoll> kVotePollArgs[] = {
    arg<&c::VotePoll::conv>("conv"),
    arg<&c::VotePoll::poll_id>("pollId"),
    arg<&c::VotePoll::choice>("choice"),
};
// Closes a poll by its id, separately from the closesAt given when the poll was created.
constexpr json::Field<c::ClosePoll> kClosePollArgs[] = {
    arg<&c::ClosePoll::conv>("conv"),
    arg<&c::ClosePoll::poll_id>("pollId"),
};

// Artifacts.
constexpr json::Field<c::PublishArtifact> kPublishArtifactArgs[] = {
    arg<&c::PublishArtifact::conv>("conv"),
    arg<&c::PublishArtifact::title>("title"),
    arg<&c::PublishArtifact::file_json>("fileJson"),
};
// Adds to publish_artifact's fields the id of the artifact being revised and a note. The file is
// again one JSON text in fileJson, so both commands hand over its description in the same way.
constexpr json::Field<c::ReviseArtifact> kReviseArtifactArgs[] = {
    arg<&c::ReviseArtifact::conv>("conv"),
    arg<&c::ReviseArtifact::artifact_id>("artifactId"),
    arg<&c::ReviseArtifact::title>("title"),
    arg<&c::ReviseArtifact::file_json>("fileJson"),
    arg<&c::ReviseArtifact::note>("note"),
};
// Works as hide_note does: the flag gives the wanted state, so one command covers both directions.
constexpr json::Field<c::HideArtifact> kHideArtifactArgs[] = {
    arg<&c::HideArtifact::conv>("conv"),
    arg<&c::HideArtifact::artifact_id>("artifactId"),
    arg<&c::HideArtifact::hidden>("hidden"),
};
constexpr json::Field<c::RemoveArtifact> kRemoveArtifactArgs[] = {
    arg<&c::RemoveArtifact::conv>("conv"),
    arg<&c::RemoveArtifact::artifact_id>("artifactId"),
};

// Notices to the other side.
constexpr json::Field<c::SendPluginSignal> kSendPluginSignalArgs[] = {
    arg<&c::SendPluginSignal::conv>("conv"),
    arg<&c::SendPluginSignal::plugin_id>("pluginId"),
    arg<&c::SendPluginSignal::to_user>("toUser"),
    arg<&c::SendPluginSignal::payload>("payload"),
};
// Names only the conversation: unlike send_plugin_signal, it has no toUser to address one person
// and no payload.
constexpr json::Field<c::HuddleRing> kHuddleRingArgs[] = {
    arg<&c::HuddleRing::conv>("conv"),
};

// Each row takes its core command from the element type of its field table, so the text in
// parentheses is free to differ from the type's name: plugin_scope runs PluginScopeCheck. That
// text is what the interface calls, so it must change together with its callers. A field table
// takes effect only through its row here.
constexpr shell::CommandRow kPluginRows[] = {
    core_command<kSetWorkspacePluginArgs>("set_workspace_plugin"),
    core_command<kSetChannelPluginPolicyArgs>("set_channel_plugin_policy"),
    core_command<kNoteEditScopeArgs>("note_edit_scope"),
    core_command<kArtifactReviseScopeArgs>("artifact_revise_scope"),
    core_command<kPluginScopeArgs>("plugin_scope"),
    core_command<kCreateNoteArgs>("create_note"),
    core_command<kEditNoteArgs>("edit_note"),
    core_command<kNoteOpsArgs>("note_ops"),
    core_command<kNoteSnapshotArgs>("note_snapshot"),
    core_command<kShareNoteArgs>("share_note"),
    core_command<kHideNoteArgs>("hide_note"),
    core_command<kRemoveNoteArgs>("remove_note"),
    core_command<kCreatePollArgs>("create_poll"),
    core_command<kVotePollArgs>("vote_poll"),
    core_command<kClosePollArgs>("close_poll"),
    core_command<kPublishArtifactArgs>("publish_artifact"),
    core_command<kReviseArtifactArgs>("revise_artifact"),
    core_command<kHideArtifactArgs>("hide_artifact"),
    core_command<kRemoveArtifactArgs>("remove_artifact"),
    core_command<kSendPluginSignalArgs>("send_plugin_signal"),
    core_command<kHuddleRingArgs>("huddle_ring"),
};

}  // namespace

// Returns a view of the constant array, not a copy; the array has static storage, so the rows may
// be kept for the whole run.
std::span<const shell::CommandRow> plugin_command_rows() { return kPluginRows; }

}  // namespace velnor::desktop
