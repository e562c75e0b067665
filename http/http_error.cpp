/*
 * Joins an HTTP error's message and its causes into one line of text.
 */
#include "http/http_error.h"

namespace velnor::http {

std::string http_error_text(const HttpError& error) {
  std::string out = error.message;
  for (const auto& cause : error.causes) {
    out += " \u2192 ";
    out += cause;
  }
  return out;
}

}  // namespace velnor::http
