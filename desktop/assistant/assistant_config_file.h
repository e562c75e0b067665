#pragma once
// assistant.json in the application data directory: the assistant's settings, read once at start-up and
// written whole (a temporary file, mode 0600, renamed over it) when the user changes them. Reading never
// fails: a missing or unusable file gives the default settings, and the older single-prompt layout is
// read as one rule.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/settings/settings_records.h"

namespace velnor::desktop {

inline constexpr std::string_view kAssistantFile = "assistant.json";

/// The settings of `dir`/assistant.json; nothing is reported and the file is left as it is.
AssistantConfig load_assistant_config(const std::filesystem::path& dir);

/// Writes `config` pretty-printed to `dir`/assistant.json, creating `dir` first. The error is the system's
/// text.
Result<void, std::string> save_assistant_config(const std::filesystem::path& dir, const AssistantConfig& config);

}  // namespace velnor::desktop
