#pragma once
// The IPC command handler: every invoke of the web interface comes here, on the main thread. A name in the
// table is handled by its row: a Main row answers before the handler returns, a Task row starts a detached
// task on the command runtime, a Blocking row a job on the blocking pool; the handler then returns true.
// A name that is not in the table (matched byte for byte: no trimming, no case folding) leaves the invoke
// untouched and returns false, and the bridge answers "Command {} not found".
//
// The handler keeps no state between invokes; the table, the application and the runtime outlive it.

#include "shell/ipc/command_table.h"
#include "platform/app/app.h"
#include "platform/ipc/bridge.h"

namespace velnor::shell {

class CommandRuntime;

class CommandHandler {
 public:
  CommandHandler(const CommandTable& table, platform::App& app, CommandRuntime& runtime) noexcept
      : table_(table), app_(app), runtime_(runtime) {}

  bool operator()(platform::Invoke& invoke) const;

  /// This handler as the bridge's handler.
  platform::InvokeHandler as_invoke_handler() const;

 private:
  const CommandTable& table_;
  platform::App& app_;
  CommandRuntime& runtime_;
};

}  // namespace velnor::shell
