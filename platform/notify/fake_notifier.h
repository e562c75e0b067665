#pragma once
// Recording notifier for tests: keeps every shown notification, lets the test click one, and fails on
// demand. Thread-safe.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/notify/notifier.h"

namespace velnor::platform {

class FakeNotifier final : public Notifier {
 public:
  PlatformResult<void> show(Notification notification) override;

  struct Shown {
    std::string title;
    std::string body;
    bool sound = false;
  };
  std::vector<Shown> shown() const;
  /// The user clicks the `index`-th shown notification; its handler runs on the calling thread. False when
  /// there is no such notification.
  bool activate(std::size_t index);
  /// Every later show fails with `error` (and shows nothing).
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::vector<Notification> shown_;
  std::optional<std::string> fault_;
};

}  // namespace velnor::platform
