/*
 * Wires a command handler to the fakes and a temporary folder, and turns the callback that answers
 * an invoke into a future a test can wait on. An invoke goes through start, which delivers it in
 * the name of the main window, and then through wait_answer, which limits the wait.
 */
#include "shell/tests/support/test_shell.h"

#include <stdlib.h>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "platform/ipc/bridge.h"

namespace velnor::shell::testing {
namespace {

std::filesystem::path make_root() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velnor-shell-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a test folder";
  return pattern;
}

}  // namespace

TestShell::TestShell(std::vector<std::span<const CommandRow>> areas)
    : root_(make_root()),
      fakes_(std::make_unique<platform::FakePlatform>(root_)),
      runtime_(std::make_unique<CommandRuntime>()) {
  // A table that can't be built fails the test, but an empty one takes its place so that the
  // handler still has a table to work on.
  auto table = CommandTable::build(areas);
  if (!table) ADD_FAILURE() << table.error();
  table_ = std::make_unique<CommandTable>(table ? std::move(*table) : CommandTable());
  register_runtime(fakes_->app, *runtime_);
  handler_ = std::make_unique<CommandHandler>(*table_, fakes_->app, *runtime_);
  fakes_->windows.on_invoke(handler_->as_invoke_handler());
}

TestShell::~TestShell() {
  // The runtime is joined first, while the handler, table and fakes still exist. The folder goes
  // last, after the fakes that were built on it.
  runtime_->join();
  handler_.reset();
  table_.reset();
  runtime_.reset();
  fakes_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

platform::Payload TestShell::payload(std::string_view args) {
  auto value = json::parse(args);
  if (!value) {
    ADD_FAILURE() << "test payload is no JSON: " << value.error().text();
    return json::Value::object();
  }
  return std::move(*value);
}

std::future<platform::ReplyOutcome> TestShell::start(std::string command, platform::Payload payload) {
  // Shared because the reply may come after start has returned. A promise takes one value, so a
  // second reply to the same invoke would throw.
  auto promise = std::make_shared<std::promise<platform::ReplyOutcome>>();
  auto answer = promise->get_future();
  platform::deliver_invoke(handler_->as_invoke_handler(),
                           platform::Invoke{std::move(command), "main", platform::bundle_url("index.html"),
                                            std::move(payload),
                                            platform::Reply([promise](platform::ReplyOutcome o) {
                                              promise->set_value(std::move(o));
                                            })});
  return answer;
}

platform::ReplyOutcome TestShell::invoke(std::string command, std::string_view args) {
  auto answer = start(std::move(command), payload(args));
  return wait_answer(answer);
}

platform::ReplyOutcome TestShell::invoke_bytes(std::string command, std::vector<std::uint8_t> body) {
  auto answer = start(std::move(command), std::move(body));
  return wait_answer(answer);
}

platform::ReplyOutcome wait_answer(std::future<platform::ReplyOutcome>& answer) {
  if (answer.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within a minute";
    return {false, "no answer"};
  }
  // get uses up the future, so an answer can be waited for once.
  return answer.get();
}

}  // namespace velnor::shell::testing
