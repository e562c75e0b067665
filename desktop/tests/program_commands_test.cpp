#include "desktop/program_commands.h"

#include <gtest/gtest.h>

namespace velnor::desktop {
namespace {

// Every area's rows go into one table; a name declared by two areas would stop the program at start.
TEST(ProgramCommands, TheTableBuilds) {
  auto table = shell::CommandTable::build(program_command_areas());
  ASSERT_TRUE(table) << table.error();
  for (const char* name : {"notify", "take_pending_notify_open", "sync_status", "plugin_native_invoke",
                           "mcp_status", "mcp_regenerate_token", "version", "media_probe_result", "open_popout",
                           "read_clipboard_image", "huddle_call_pending", "location_last_fix", "encrypt_blob",
                           "decrypt_blob", "save_download", "read_dropped_file"})
    EXPECT_NE(table->find(name), nullptr) << name;
}

}  // namespace
}  // namespace velnor::desktop
