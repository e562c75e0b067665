#pragma once
// An in-memory clipboard for tests: holds the last text or image put on it (putting one clears the other,
// as a desktop clipboard does) and fails on demand. Thread-safe.

#include <mutex>
#include <optional>
#include <string>

#include "platform/clipboard/clipboard.h"

namespace velnor::platform {

class FakeClipboard final : public Clipboard {
 public:
  PlatformResult<void> write_text(std::string_view text) override;
  PlatformResult<void> write_image(const RgbaImage& image) override;
  PlatformResult<std::optional<RgbaImage>> read_image() override;

  std::optional<std::string> text() const;
  std::optional<RgbaImage> image() const;
  /// Another program puts an image on the clipboard.
  void put_image(RgbaImage image);
  /// Every later call fails with `error`.
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
  std::optional<RgbaImage> image_;
  std::optional<std::string> fault_;
};

}  // namespace velnor::platform
