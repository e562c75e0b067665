/*
 * Looks the command up, packs its context and the invoke into one PendingCall and gives that to
 * the row's function, waiting only for a Main row.
 */
#include "shell/ipc/command_handler.h"

#include <memory>

#include "shell/ipc/command_runtime.h"

namespace velnor::shell {

bool CommandHandler::operator()(platform::Invoke& invoke) const {
  const CommandRow* row = table_.find(invoke.command);
  if (row == nullptr) return false;
  // Braces evaluate left to right, so the context copies the names before the invoke is moved
  // from.
  PendingCall call{CommandContext{app_, runtime_, invoke.command, invoke.webview}, std::move(invoke)};
  switch (row->runs) {
    case Runs::Main:
      row->run(call);
      break;
    case Runs::Task:
      runtime_.spawn(row->task(std::move(call)));
      break;
    case Runs::Blocking: {
      // std::function needs a copyable callable, so the job holds the call through a shared
      // pointer.
      auto shared = std::make_shared<PendingCall>(std::move(call));
      runtime_.post_blocking([shared, run = row->run] { run(*shared); });
      break;
    }
  }
  return true;
}

platform::InvokeHandler CommandHandler::as_invoke_handler() const {
  return [this](platform::Invoke& invoke) { return (*this)(invoke); };
}

}  // namespace velnor::shell
