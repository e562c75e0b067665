#pragma once
// Identifiers the client invents, the workspace key of a conversation, and scheduled-message templates.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/locked.h"
#include "core/conv_meta.h"
#include "core/core_error.h"

namespace velnor {

/// Appends two lower-case hexadecimal digits per byte, high half first.
void fmt_u128_hex(std::span<const std::uint8_t> bytes, std::string& out);

/// `prefix` followed by 32 lower-case hexadecimal digits of 16 secure random bytes. Fails with a Crypto
/// error when the random source fails: an id is never made from predictable bytes.
CoreResult<std::string> new_random_id(std::string_view prefix);

/// The workspace of conversations that name none.
inline constexpr std::string_view kDefaultWorkspace = "ws:default";

/// `workspace_id` as it stands when it is not blank (never trimmed), otherwise kDefaultWorkspace.
std::string workspace_or_default(std::string_view workspace_id);
/// The conversation's workspace: workspace_or_default of its stored workspace id.
std::string workspace_or_default(const ConvMeta& meta);

/// The user's template variables (name → value) under their own lock.
using ScheduledVars = std::map<std::string, std::string>;

/// Replaces every "{{name}}" of a variable by its value, one left-to-right pass per variable in the map's
/// order. A template without "{{" is returned as it is and the lock is not taken.
std::string expand_template(const Locked<ScheduledVars>& vars, std::string_view tmpl);

}  // namespace velnor
