#pragma once
// Deep links for tests: the launch's links are what the test sets, registrations are recorded, and links
// that arrive while running are played by the test or by a second launch. Thread-safe.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/deep_link/deep_links.h"

namespace velnor::platform {

class FakeDeepLinks final : public DeepLinks {
 public:
  PlatformResult<std::optional<std::vector<std::string>>> current() override;
  PlatformResult<void> register_scheme(std::string_view scheme) override;
  void on_new_urls(std::function<void(std::vector<std::string>)> listener) override;
  void handle_second_launch(std::span<const std::string> args) override;

  void set_current(PlatformResult<std::optional<std::vector<std::string>>> links);
  void fail_register_with(std::optional<std::string> error);
  std::vector<std::string> registered() const;
  bool listening() const;
  /// Links arrive while the program runs; the listener runs on the calling thread.
  void deliver(std::vector<std::string> urls);

 private:
  mutable std::mutex mutex_;
  PlatformResult<std::optional<std::vector<std::string>>> current_ = std::optional<std::vector<std::string>>{};
  std::vector<std::string> registered_;
  std::optional<std::string> register_fault_;
  std::function<void(std::vector<std::string>)> listener_;
};

}  // namespace velnor::platform
