#pragma once
// application/x-www-form-urlencoded, as HTML forms serialise it: ASCII letters, digits and "*-._" stay as
// they are, a space becomes "+", every other byte is percent-encoded in upper-case hex. Used for query
// strings built by the program and for form bodies.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velnor::http {

using FormFields = std::vector<std::pair<std::string, std::string>>;

/// One name or value in its encoded form.
std::string form_encode(std::string_view text);

/// "name=value" pairs in the given order, joined by "&".
std::string form_encode(const FormFields& fields);

}  // namespace velnor::http
