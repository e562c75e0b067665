#pragma once
// Every core command's payload type, 0 to 220: the one header callers include. The payloads are declared by
// area, one header each; their numbers are their places in the list of command_kind.h.

#include "native/commands/account_commands.h"
#include "native/commands/backup_commands.h"
#include "native/commands/conversation_commands.h"
#include "native/commands/core_command.h"
#include "native/commands/device_commands.h"
#include "native/commands/messaging_commands.h"
#include "native/commands/notification_commands.h"
#include "native/commands/open_channel_commands.h"
#include "native/commands/plugin_content_commands.h"
#include "native/commands/scheduled_commands.h"
#include "native/commands/workspace_commands.h"

namespace velnor::commands {

// Each entry of the list names a payload type of the same name whose kind is that entry.
#define VELNOR_COMMAND_CHECK(Name) static_assert(Name::kind == CommandKind::Name);
VELNOR_CORE_COMMANDS(VELNOR_COMMAND_CHECK)
#undef VELNOR_COMMAND_CHECK

}  // namespace velnor::commands
