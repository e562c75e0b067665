#pragma once
// Single instance over a per-user Unix socket: "instance.sock" in a folder of mode 0700 that this user
// owns, below the runtime directory ($XDG_RUNTIME_DIR/<identifier>, or /tmp/<identifier>-<uid> when the
// desktop names none). The first launch listens on it; a later launch connects, sends its argument list
// and working directory, and ends. The listener accepts only peers of the same user id (SO_PEERCRED) and
// messages within kMaxMessage bytes; what it receives is data, handed to the callback on the event loop.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/instance/single_instance.h"

namespace velnor::platform {

class SocketSingleInstance final : public SingleInstance {
 public:
  static constexpr std::size_t kMaxMessage = 64 * 1024;
  static constexpr std::size_t kMaxArgs = 256;

  /// `folder` holds the socket; `post` runs work on the event loop's thread.
  SocketSingleInstance(std::filesystem::path folder, std::function<void(std::function<void()>)> post);
  ~SocketSingleInstance() override;

  /// The folder of the program `identifier` by the rule above.
  static std::filesystem::path default_folder(std::string_view identifier);

  PlatformResult<Role> acquire(std::vector<std::string> args,
                               std::function<void(SecondLaunch)> on_second_launch) override;

 private:
  void serve(std::function<void(SecondLaunch)> on_second_launch);
  const std::filesystem::path folder_;
  const std::function<void(std::function<void()>)> post_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread server_;
};

}  // namespace velnor::platform
