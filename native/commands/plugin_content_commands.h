#pragma once
// The payloads of the core commands of plugins and content: the plugin policies of workspaces and channels,
// polls, notes and artifacts, and the plugin scope check. Each payload holds its reply slot and then its
// arguments in declaration order; the comment names its number and what a successful reply carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

/// The base of this area's payloads.
template <CommandKind K, class R>
using PluginContentCommand = Command<K, R, CommandArea::plugin_content>;

// 69 → nothing
struct SetWorkspacePlugin : PluginContentCommand<CommandKind::SetWorkspacePlugin, void> {
  ReplySlot reply{};
  std::string workspace_id{};
  std::string plugin_id{};
  bool enabled = false;
};
// 70 → nothing
struct SetChannelPluginPolicy : PluginContentCommand<CommandKind::SetChannelPluginPolicy, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string plugin_id{};
  bool enabled = false;
  std::string create_scope{};
  std::string edit_scope{};
};
// 71 → text: the id of the message that carries the poll
struct CreatePoll : PluginContentCommand<CommandKind::CreatePoll, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string question{};
  std::vector<std::string> options{};
  bool multi = false;
  std::optional<std::int64_t> closes_at{};
};
// 72 → text: the id of the message that carries the vote
struct VotePoll : PluginContentCommand<CommandKind::VotePoll, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string poll_id{};
  std::vector<std::uint32_t> choice{};
};
// 73 → text: the id of the message that carries the closing
struct ClosePoll : PluginContentCommand<CommandKind::ClosePoll, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string poll_id{};
};
// 74 → text: the id of the message that carried the note
struct CreateNote : PluginContentCommand<CommandKind::CreateNote, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string title{};
  std::string body{};
  std::string files_json{};
  std::string edit{};
};
// 75 → text: message id
struct EditNote : PluginContentCommand<CommandKind::EditNote, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string note_id{};
  std::string title{};
  std::string body{};
  std::string files_json{};
};
// 76 → text: message id
struct NoteOps : PluginContentCommand<CommandKind::NoteOps, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string note_id{};
  std::string ops_json{};
  std::string files_json{};
};
// 77 → text: message id
struct NoteSnapshot : PluginContentCommand<CommandKind::NoteSnapshot, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string note_id{};
  std::string title{};
  std::string body{};
  std::string files_json{};
  std::string state_json{};
};
// 78 → text: message id
struct ShareNote : PluginContentCommand<CommandKind::ShareNote, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string note_id{};
  std::string edit{};
};
// 79 → text: message id
struct HideNote : PluginContentCommand<CommandKind::HideNote, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string note_id{};
  bool hidden = false;
};
// 80 → text: message id
struct RemoveNote : PluginContentCommand<CommandKind::RemoveNote, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string note_id{};
};
// 81 → text: the notes edit scope
struct NoteEditScope : PluginContentCommand<CommandKind::NoteEditScope, std::string> {
  ReplySlot reply{};
  std::string conv{};
};
// 82 → text: message id
struct PublishArtifact : PluginContentCommand<CommandKind::PublishArtifact, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string title{};
  std::string file_json{};
};
// 83 → text: message id
struct ReviseArtifact : PluginContentCommand<CommandKind::ReviseArtifact, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string artifact_id{};
  std::string title{};
  std::string file_json{};
  std::string note{};
};
// 84 → text: message id
struct HideArtifact : PluginContentCommand<CommandKind::HideArtifact, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string artifact_id{};
  bool hidden = false;
};
// 85 → text: message id
struct RemoveArtifact : PluginContentCommand<CommandKind::RemoveArtifact, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string artifact_id{};
};
// 86 → text: the artifacts revise scope
struct ArtifactReviseScope : PluginContentCommand<CommandKind::ArtifactReviseScope, std::string> {
  ReplySlot reply{};
  std::string conv{};
};
// 87 → pair of bools: enabled, allowed
struct PluginScopeCheck : PluginContentCommand<CommandKind::PluginScopeCheck, ScopeCheck> {
  ReplySlot reply{};
  std::string plugin_id{};
  std::string conv{};
};

}  // namespace velnor::commands
