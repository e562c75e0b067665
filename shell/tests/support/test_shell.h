#pragma once
// A shell for tests, built from the platform's fakes: the command handler over a table of the test's
// rows, the command runtime, and a private folder that holds the known folders. A test invokes commands
// as the bundle's main page does and inspects windows, tray, events and files through the fakes.

#include <filesystem>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/ipc/command_handler.h"
#include "shell/ipc/command_runtime.h"
#include "shell/ipc/command_table.h"
#include "platform/fake/fake_platform.h"

namespace velnor::shell::testing {

class TestShell {
 public:
  explicit TestShell(std::vector<std::span<const CommandRow>> areas = {});
  TestShell(const TestShell&) = delete;
  TestShell& operator=(const TestShell&) = delete;
  ~TestShell();

  platform::FakePlatform& fakes() noexcept { return *fakes_; }
  platform::App& app() noexcept { return fakes_->app; }
  CommandRuntime& runtime() noexcept { return *runtime_; }
  const CommandHandler& handler() const noexcept { return *handler_; }
  const std::filesystem::path& root() const noexcept { return root_; }

  /// Invokes `command` from the bundle's main page and waits for its answer; `args` is the JSON text of the
  /// payload (an object, read as the bridge reads it).
  platform::ReplyOutcome invoke(std::string command, std::string_view args = "{}");
  platform::ReplyOutcome invoke_bytes(std::string command, std::vector<std::uint8_t> body);
  /// Starts an invoke and returns at once; the future holds the answer.
  std::future<platform::ReplyOutcome> start(std::string command, platform::Payload payload);

  /// The payload of a JSON text, as the bridge hands it over.
  static platform::Payload payload(std::string_view args);

 private:
  std::filesystem::path root_;
  std::unique_ptr<platform::FakePlatform> fakes_;
  std::unique_ptr<CommandRuntime> runtime_;
  std::unique_ptr<CommandTable> table_;
  std::unique_ptr<CommandHandler> handler_;
};

/// The answer of a command that answers JSON null.
inline const platform::ReplyOutcome kNullAnswer{true, "null"};

/// Waits for an answer, failing the test after a minute rather than hanging it.
platform::ReplyOutcome wait_answer(std::future<platform::ReplyOutcome>& answer);

}  // namespace velnor::shell::testing
