/*
 * Loads and saves the start-up mode as a one-member JSON object; a load that fails at some step
 * yields tray, while a failed write is returned to the caller.
 */
#include "desktop/settings/startup_mode_file.h"

#include "desktop/settings/settings_file.h"
#include "json/value.h"
#include "json/writer.h"

namespace velnor::desktop {

StartupMode load_startup_mode(const std::filesystem::path& dir) {
  const auto text = read_settings_file(dir, kStartupFile);
  if (!text) return StartupMode::Tray;
  const auto value = json::parse(*text);
  // A bare "window" is valid JSON but has no members, so it ends here as tray, before find is
  // called.
  if (!value || !value->is_object()) return StartupMode::Tray;
  const json::Value* mode = value->find("mode");
  if (mode == nullptr) return StartupMode::Tray;
  return parse_startup_mode(*mode).value_or(StartupMode::Tray);
}

Result<void, std::string> save_startup_mode(const std::filesystem::path& dir, bool window) {
  std::string text;
  // The name written must stay one that parse_startup_mode accepts, or the next load falls back to
  // tray.
  json::Writer(text, json::Writer::Style::Pretty)
      .begin_object()
      .key("mode")
      .string(startup_mode_name(window ? StartupMode::Window : StartupMode::Tray))
      .end_object();
  return write_settings_file(dir, kStartupFile, text);
}

}  // namespace velnor::desktop
