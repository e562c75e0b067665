#pragma once
// Text forms of the profile database's 32-byte secrets: the database key (64 lower-case hex digits), the
// grouped code shown at a backup export (8 groups of 8 digits joined by "-"), and codes typed by the user,
// of which only the ASCII hex digits count.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::native {

/// Two lower-case hexadecimal digits per byte, high half first.
std::string hex_lower(std::span<const std::uint8_t> bytes);

/// Consecutive pieces of `text`, `group_len` bytes each (the last may be shorter); views into `text`.
/// `group_len` must be at least 1; `text` is ASCII.
std::vector<std::string_view> split_into_groups(std::string_view text, std::size_t group_len);

/// The ASCII hexadecimal digits of `text` in order, lower-cased; every other character is dropped.
std::string normalize_hex_code(std::string_view text);

/// `count` bytes read from the first 2·count hexadecimal digits of `text` (either case). Precondition:
/// `text` holds at least 2·count hexadecimal digits.
std::vector<std::uint8_t> hex_to_bytes(std::string_view text, std::size_t count);

}  // namespace velnor::native
