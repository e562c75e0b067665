#pragma once
// What a command's body is given besides its arguments: the application handle, the command runtime, the
// command's name and the calling window. It lives as long as the command runs.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/ipc/arg_errors.h"
#include "platform/app/app.h"

namespace velnor::shell {

class CommandRuntime;

struct CommandContext {
  platform::App& app;
  CommandRuntime& runtime;
  std::string command;
  std::string webview;  // label of the calling window

  /// The registered shared state T; `key` names the parameter in the error when T was never registered.
  template <class T>
  Result<std::shared_ptr<T>, std::string> state(std::string_view key) const {
    auto s = app.state.get<T>();
    if (!s) return unexpected(state_missing_error(command, key));
    return s;
  }
};

}  // namespace velnor::shell
