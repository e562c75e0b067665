/*
 * Looks up an Error's name or sentence through switches generated from the shared table.
 */
#include "mls/error.h"

namespace mls {

std::string_view error_name(Error e) noexcept {
  switch (e) {
#define MLS_ERROR_NAME(code, name, text) \
  case Error::code: return name;
    MLS_ERRORS(MLS_ERROR_NAME)
#undef MLS_ERROR_NAME
  }
  // Reached only by a value cast from a number outside the table.
  return "unknown";
}

std::string_view error_text(Error e) noexcept {
  switch (e) {
#define MLS_ERROR_TEXT(code, name, text) \
  case Error::code: return text;
    MLS_ERRORS(MLS_ERROR_TEXT)
#undef MLS_ERROR_TEXT
  }
  return "unknown error";
}

}  // namespace mls
