// Any text reads as some settings document, and the blob written from it reads back as the same document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/settings/user_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const velnor::UserSettings doc = velnor::parse_user_settings(text);
  const std::string blob = velnor::write_user_settings(doc);
  if (!velnor::user_settings_equal(velnor::parse_user_settings(blob), doc)) {
    std::fputs("settings blob does not read back as written\n", stderr);
    std::abort();
  }
  return 0;
}
