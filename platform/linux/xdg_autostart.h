#pragma once
// The autostart entry as an XDG autostart file, <config home>/autostart/<identifier>.desktop, that starts
// the program with "--autostart" when the user signs in.

#include <filesystem>
#include <string>

#include "platform/autostart/autostart.h"

namespace velnor::platform {

class XdgAutostart final : public Autostart {
 public:
  /// `program` is the absolute path of the program's executable.
  XdgAutostart(std::string identifier, std::string product_name, std::filesystem::path program);

  PlatformResult<bool> is_enabled() override;
  PlatformResult<void> enable() override;
  PlatformResult<void> disable() override;

 private:
  PlatformResult<std::filesystem::path> entry() const;
  const std::string identifier_;
  const std::string product_name_;
  const std::filesystem::path program_;
};

}  // namespace velnor::platform
