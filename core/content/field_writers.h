#pragma once
// Entry writers of compact JSON objects whose absent fields the caller may leave out: each writes the key
// (the writer adds the comma before every entry but the first) and the value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"

namespace velnor {

/// The value in decimal, 0 to 255 (the content format version `v`).
void write_u8_field(json::Writer& w, std::string_view key, std::uint8_t value);

/// An optional text as a JSON string, or null when absent.
void write_str_field_a(json::Writer& w, std::string_view key, const std::optional<std::string>& value);

/// An optional byte string as an array of decimal byte values ([1,2,255]; no bytes give []), or null when
/// absent.
void write_identity_provision(json::Writer& w, std::string_view key,
                              const std::optional<std::vector<std::uint8_t>>& value);

}  // namespace velnor
