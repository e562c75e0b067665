/*
 * Keeps text and image in two optionals under one mutex; each successful write fills one and
 * resets the other, so at most one is set.
 */
#include "platform/clipboard/fake_clipboard.h"

namespace velnor::platform {

PlatformResult<void> FakeClipboard::write_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (fault_) return unexpected(*fault_);
  text_ = std::string(text);
  image_.reset();
  return {};
}

PlatformResult<void> FakeClipboard::write_image(const RgbaImage& image) {
  std::lock_guard lock(mutex_);
  // The fault is checked before anything changes, so a failed write keeps the earlier content.
  if (fault_) return unexpected(*fault_);
  image_ = image;
  text_.reset();
  return {};
}

PlatformResult<std::optional<RgbaImage>> FakeClipboard::read_image() {
  std::lock_guard lock(mutex_);
  if (fault_) return unexpected(*fault_);
  // After write_text this is a success holding no image, not an error.
  return image_;
}

std::optional<std::string> FakeClipboard::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::optional<RgbaImage> FakeClipboard::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}

// Ignores the fault, so content can change while the interface's calls fail.
void FakeClipboard::put_image(RgbaImage image) {
  std::lock_guard lock(mutex_);
  image_ = std::move(image);
  text_.reset();
}

void FakeClipboard::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  fault_ = std::move(error);
}

}  // namespace velnor::platform
