#pragma once
// The desktop clipboard: text and images.

#include <optional>
#include <string_view>

#include "platform/image/rgba_image.h"
#include "platform/platform_result.h"

namespace velnor::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual PlatformResult<void> write_text(std::string_view text) = 0;
  virtual PlatformResult<void> write_image(const RgbaImage& image) = 0;
  /// The clipboard's image, or none when it holds no image.
  virtual PlatformResult<std::optional<RgbaImage>> read_image() = 0;
};

}  // namespace velnor::platform
