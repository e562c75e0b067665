/*
 * Ties nine interface command names to core commands. A table of fields pairs the JSON keys of a
 * command's arguments with the members of its struct, and a row in kConversationRows pairs the
 * command name with that table. The row names no command type: it follows from the table's element
 * type, so a table built on the wrong struct would send the wrong command.
 */
#include "desktop/conversations/conversation_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/view_records.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

// Opening.
constexpr json::Field<c::OpenDm> kOpenDmArgs[] = {
    arg<&c::OpenDm::peer>("peer"),
    arg<&c::OpenDm::workspace_id>("workspaceId"),
};
constexpr json::Field<c::OpenGroupDm> kOpenGroupDmArgs[] = {
    arg<&c::OpenGroupDm::peers>("peers"),
    arg<&c::OpenGroupDm::workspace_id>("workspaceId"),
};
constexpr json::Field<c::OpenUnsecuredDm> kOpenUnsecuredDmArgs[] = {
    arg<&c::OpenUnsecuredDm::peer>("peer"),
    arg<&c::OpenUnsecuredDm::workspace_id>("workspaceId"),
};
// The answer is an argument, so accepting and declining go through one command.
constexpr json::Field<c::AcceptUnsecuredDm> kAcceptUnsecuredDmArgs[] = {
    arg<&c::AcceptUnsecuredDm::conv>("conv"),
    arg<&c::AcceptUnsecuredDm::accept>("accept"),
};
constexpr json::Field<c::UserReachability> kUserReachabilityArgs[] = {
    arg<&c::UserReachability::user_id>("userId"),
    arg<&c::UserReachability::workspace_id>("workspaceId"),
};

// Channels.
constexpr json::Field<c::CreateChannel> kCreateChannelArgs[] = {
    arg<&c::CreateChannel::name>("name"),
    arg<&c::CreateChannel::workspace_id>("workspaceId"),
};
constexpr json::Field<c::AddToChannel> kAddToChannelArgs[] = {
    arg<&c::AddToChannel::conv>("conv"),
    arg<&c::AddToChannel::peer>("peer"),
};
// Takes a device id, where add_to_channel above takes a peer.
constexpr json::Field<c::Offboard> kOffboardArgs[] = {
    arg<&c::Offboard::conv>("conv"),
    arg<&c::Offboard::device_id>("deviceId"),
};
constexpr json::Field<c::UpdateTopic> kUpdateTopicArgs[] = {
    arg<&c::UpdateTopic::conv>("conv"),
    arg<&c::UpdateTopic::topic>("topic"),
};

// The quoted names are what the interface calls; renaming a table or struct member leaves them and
// the JSON keys unchanged.
constexpr shell::CommandRow kConversationRows[] = {
    core_command<kOpenDmArgs>("open_dm"),
    core_command<kOpenGroupDmArgs>("open_group_dm"),
    core_command<kOpenUnsecuredDmArgs>("open_unsecured_dm"),
    core_command<kAcceptUnsecuredDmArgs>("accept_unsecured_dm"),
    core_command<kUserReachabilityArgs>("user_reachability"),
    core_command<kCreateChannelArgs>("create_channel"),
    core_command<kAddToChannelArgs>("add_to_channel"),
    core_command<kOffboardArgs>("offboard"),
    core_command<kUpdateTopicArgs>("update_topic"),
};

}  // namespace

// The span points into a constexpr array of static storage, so it stays valid for the whole run.
std::span<const shell::CommandRow> conversation_command_rows() { return kConversationRows; }

}  // namespace velnor::desktop
