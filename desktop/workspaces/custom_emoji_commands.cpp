#include "desktop/workspaces/custom_emoji_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/view_records.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

// The image is the interface's text, opaque here: nothing decodes, measures or converts it.
constexpr json::Field<c::ListCustomEmojis> kListCustomEmojisArgs[] = {
    arg<&c::ListCustomEmojis::workspace_id>("workspaceId"),
};
constexpr json::Field<c::SetCustomEmoji> kSetCustomEmojiArgs[] = {
    arg<&c::SetCustomEmoji::workspace_id>("workspaceId"),
    arg<&c::SetCustomEmoji::name>("name"),
    arg<&c::SetCustomEmoji::image>("image"),
};
constexpr json::Field<c::DeleteCustomEmoji> kDeleteCustomEmojiArgs[] = {
    arg<&c::DeleteCustomEmoji::workspace_id>("workspaceId"),
    arg<&c::DeleteCustomEmoji::name>("name"),
};

constexpr shell::CommandRow kCustomEmojiRows[] = {
    core_command<kListCustomEmojisArgs>("list_custom_emojis"),
    core_command<kSetCustomEmojiArgs>("set_custom_emoji"),
    core_command<kDeleteCustomEmojiArgs>("delete_custom_emoji"),
};

}  // namespace

std::span<const shell::CommandRow> custom_emoji_command_rows() { return kCustomEmojiRows; }

}  // namespace velnor::desktop
