#pragma once
// Every core command's payload type, 0 to 220.

#include "native/commands/commands_0_73.h"
#include "native/commands/commands_148_220.h"
#include "native/commands/commands_74_147.h"
#include "native/commands/core_command.h"

namespace velnor::commands {

// Each entry of the list names a payload type of the same name whose kind is that entry.
#define VELNOR_COMMAND_CHECK(Name) static_assert(Name::kind == CommandKind::Name);
VELNOR_CORE_COMMANDS(VELNOR_COMMAND_CHECK)
#undef VELNOR_COMMAND_CHECK

}  // namespace velnor::commands
