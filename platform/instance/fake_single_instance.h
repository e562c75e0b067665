#pragma once
// Single instance for tests: answers the role the test chose and lets the test play a second launch.
// Thread-safe.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/instance/single_instance.h"

namespace velnor::platform {

class FakeSingleInstance final : public SingleInstance {
 public:
  PlatformResult<Role> acquire(std::vector<std::string> args,
                               std::function<void(SecondLaunch)> on_second_launch) override;

  /// What acquire answers from now on (Primary at first); an error makes it fail.
  void answer(PlatformResult<Role> role);
  bool acquired() const;
  /// The arguments acquire was given.
  std::vector<std::string> args() const;
  /// Another launch of the program: the callback runs on the calling thread. False when nothing acquired.
  bool second_launch(std::vector<std::string> args, std::filesystem::path cwd = {});

 private:
  mutable std::mutex mutex_;
  PlatformResult<Role> answer_ = Role::Primary;
  std::optional<std::vector<std::string>> args_;
  std::function<void(SecondLaunch)> callback_;
};

}  // namespace velnor::platform
