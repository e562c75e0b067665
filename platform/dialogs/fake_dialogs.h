#pragma once
// File dialogs for tests: the test queues the user's answers; every dialog shown is recorded. A dialog with
// no queued answer is cancelled. Thread-safe.

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/dialogs/dialogs.h"

namespace velnor::platform {

class FakeDialogs final : public Dialogs {
 public:
  std::optional<std::filesystem::path> pick_file(const OpenFileDialog& dialog) override;

  /// The user's answer to the next dialog: a file, or none to cancel.
  void answer_next(std::optional<std::filesystem::path> choice);
  std::vector<OpenFileDialog> shown() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::vector<OpenFileDialog> shown_;
};

}  // namespace velnor::platform
