#pragma once
// The desktop clipboard (the CLIPBOARD selection) through GTK: text as UTF-8, images as pixbufs, which GTK
// offers in the image formats the desktop asks for. Reading waits for the owner's answer on the main thread.

#include "platform/clipboard/clipboard.h"

namespace velnor::platform::gtk {

class GtkClipboardAccess final : public Clipboard {
 public:
  PlatformResult<void> write_text(std::string_view text) override;
  PlatformResult<void> write_image(const RgbaImage& image) override;
  PlatformResult<std::optional<RgbaImage>> read_image() override;
};

}  // namespace velnor::platform::gtk
