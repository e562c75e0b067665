/*
 * Answers file dialogs from a first-in, first-out queue and records each request.
 */
#include "platform/dialogs/fake_dialogs.h"

namespace velnor::platform {

std::optional<std::filesystem::path> FakeDialogs::pick_file(const OpenFileDialog& dialog) {
  std::lock_guard lock(mutex_);
  // Recorded before the queue is looked at, so a dialog cancelled for want of an answer still
  // appears in shown().
  shown_.push_back(dialog);
  if (answers_.empty()) return std::nullopt;
  auto choice = std::move(answers_.front());
  answers_.pop_front();
  return choice;
}

void FakeDialogs::answer_next(std::optional<std::filesystem::path> choice) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(choice));
}

std::vector<OpenFileDialog> FakeDialogs::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace velnor::platform
