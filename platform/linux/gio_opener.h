#pragma once
// The opener on GIO: URLs and files go to the desktop's default application for their scheme or type,
// started from its desktop entry, never through a shell. Revealing asks the file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems) and opens the file's folder when no file manager answers.

#include "platform/opener/opener.h"

namespace velnor::platform {

class GioOpener final : public Opener {
 public:
  PlatformResult<void> open_url(std::string_view url) override;
  PlatformResult<void> open_path(const std::filesystem::path& path) override;
  PlatformResult<void> reveal_path(const std::filesystem::path& path) override;
};

}  // namespace velnor::platform
