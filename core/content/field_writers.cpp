/*
 * Each call writes its key even when the value is absent, with null in its place, so a caller that
 * wants the entry left out must skip the call.
 */
#include "core/content/field_writers.h"

namespace velnor {

void write_u8_field(json::Writer& w, std::string_view key, std::uint8_t value) { w.key(key).u64(value); }

void write_str_field_a(json::Writer& w, std::string_view key, const std::optional<std::string>& value) {
  w.key(key);
  if (value) w.string(*value);
  else w.null();
}

void write_identity_provision(json::Writer& w, std::string_view key,
                              const std::optional<std::vector<std::uint8_t>>& value) {
  w.key(key);
  if (!value) {
    w.null();
    return;
  }
  w.begin_array();
  for (std::uint8_t b : *value) w.u64(b);
  w.end_array();
}

}  // namespace velnor
