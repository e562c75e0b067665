#pragma once
// The gate a channel's decoration script text passes before its rules may decorate messages.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "decorations/script.h"

namespace velnor {

inline constexpr std::size_t kMaxScriptBytes = 16384;
inline constexpr std::uint32_t kScriptVersion = 1;
inline constexpr std::size_t kMaxScriptRules = 32;
inline constexpr std::size_t kMaxRuleDecorations = 8;   // and at least 1
inline constexpr std::size_t kMaxConditionChars = 64;   // and at least 1, in Unicode scalar values

/// Why a script was refused; checks run in this order and the first failure wins.
enum class ScriptError : std::uint8_t {
  TooLarge,      // "too_large": more than kMaxScriptBytes bytes, tested before reading
  BadJson,       // "bad_json": the text does not read as a Script
  BadVersion,    // "bad_version": version is not kScriptVersion
  TooManyRules,  // "too_many_rules": more than kMaxScriptRules rules
  BadRule,       // "bad_rule": a rule breaks a limit or applies an invalid decoration
};

/// The short code of `e`, e.g. "bad_json".
std::string_view script_error_code(ScriptError e) noexcept;

/// The script held by `text`, unchanged, when it passes every check; otherwise the first failing check.
/// Pure.
Result<Script, ScriptError> validate_decoration_script(std::string_view text);

}  // namespace velnor
