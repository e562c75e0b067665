#pragma once
// The server URL a user types, as the server probe proposes it: the scheme lower-cased, then the check
// that turns it into the WebSocket base URL. Only https:// is accepted for a remote server; plain
// http:// only for a development server on this machine (localhost, 127.x.y.z, [::1]).

#include <string>
#include <string_view>

#include "base/result.h"

namespace velnor::desktop {

inline constexpr std::string_view kServerUrlSchemeError =
    "Server URL must start with https:// (or http://localhost for development)";
inline constexpr std::string_view kPlainHttpRemoteError =
    "Velnor servers must be reached over https:// — over plain http the app can't upload or display "
    "attachments. (http:// works only for localhost development servers.)";

/// The text with the scheme before its first "://" in ASCII lower case when the scheme is made only of
/// ASCII letters, digits, "+", "-" and "."; otherwise (or without "://") the text unchanged. Nothing after
/// the scheme changes.
std::string normalize_server_url(std::string_view url);

/// The WebSocket base URL of a normalised server URL: "wss://" for "https://"; "ws://" for "http://" when
/// the host is local. The rest of the text is kept as it is. A plain-http authority that carries a user
/// part ("user@host") is refused like a remote host, whatever stands before the "@".
Result<std::string, std::string> check_server_url(std::string_view url);

}  // namespace velnor::desktop
