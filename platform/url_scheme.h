#pragma once
// The scheme of a URL as URL parsers give it: the text before the first ":", a letter followed by letters,
// digits, "+", "-" and ".", lower-cased in ASCII. Empty when the text has no such scheme.

#include <string>
#include <string_view>

namespace velnor::platform {

std::string url_scheme(std::string_view url);

}  // namespace velnor::platform
