#include "platform/instance/fake_single_instance.h"

namespace velnor::platform {

PlatformResult<SingleInstance::Role> FakeSingleInstance::acquire(std::vector<std::string> args,
                                                                 std::function<void(SecondLaunch)> on_second_launch) {
  std::lock_guard lock(mutex_);
  args_ = std::move(args);
  if (answer_ && *answer_ == Role::Primary) callback_ = std::move(on_second_launch);
  return answer_;
}

void FakeSingleInstance::answer(PlatformResult<Role> role) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(role);
}

bool FakeSingleInstance::acquired() const {
  std::lock_guard lock(mutex_);
  return args_.has_value();
}

std::vector<std::string> FakeSingleInstance::args() const {
  std::lock_guard lock(mutex_);
  return args_.value_or(std::vector<std::string>{});
}

bool FakeSingleInstance::second_launch(std::vector<std::string> args, std::filesystem::path cwd) {
  std::function<void(SecondLaunch)> callback;
  {
    std::lock_guard lock(mutex_);
    callback = callback_;
  }
  if (!callback) return false;
  callback(SecondLaunch{std::move(args), std::move(cwd)});
  return true;
}

}  // namespace velnor::platform
