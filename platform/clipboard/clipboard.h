#pragma once
// The desktop clipboard: text and images. An image read from the clipboard comes from whichever program
// put it there: callers check it with has_rgba_pixels (rgba_image.h) before they read its pixels.

#include <optional>
#include <string_view>

#include "platform/image/rgba_image.h"
#include "platform/platform_result.h"

namespace velnor::platform {

/// The failure of a clipboard that another program holds open and does not let go of.
inline constexpr std::string_view kClipboardBusyText =
    "The native clipboard is not accessible due to being held by another party.";
/// The failure of an image or text that cannot be carried to or from the clipboard's formats.
inline constexpr std::string_view kClipboardConversionText =
    "The image or the text that was about the be transferred to/from the clipboard could not be converted to "
    "the appropriate format.";

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual PlatformResult<void> write_text(std::string_view text) = 0;
  virtual PlatformResult<void> write_image(const RgbaImage& image) = 0;
  /// The clipboard's image, or none when it holds no image.
  virtual PlatformResult<std::optional<RgbaImage>> read_image() = 0;
};

}  // namespace velnor::platform
