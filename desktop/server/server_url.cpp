/*
 * Turns the server address a user types into a WebSocket base URL by text checks alone, with no
 * network or DNS access. normalize_server_url has to run first, because check_server_url compares
 * its prefixes case-sensitively. For plain http the check cuts out the host and lets is_local_host
 * decide.
 */
#include "desktop/server/server_url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "base/text.h"

namespace velnor::desktop {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// A host is judged by its spelling, so a name that merely resolves to a loopback address is
// refused. Case is folded here because normalising lowers the scheme and leaves the host as typed.
bool is_local_host(std::string_view host) {
  if (ascii_lower(host) == "localhost") return true;
  const std::string text(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
    return (reinterpret_cast<const unsigned char*>(&v4.s_addr))[0] == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  return false;
}

}  // namespace

std::string normalize_server_url(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  const std::string_view scheme = url.substr(0, sep);
  for (const char c : scheme)
    if (!is_scheme_char(c)) return std::string(url);
  return ascii_lower(scheme) + std::string(url.substr(sep));
}

Result<std::string, std::string> check_server_url(std::string_view url) {
  constexpr std::string_view kHttps = "https://";
  constexpr std::string_view kHttp = "http://";
  if (url.starts_with(kHttps)) return "wss://" + std::string(url.substr(kHttps.size()));
  if (!url.starts_with(kHttp)) return unexpected(std::string(kServerUrlSchemeError));

  const std::string_view rest = url.substr(kHttp.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("#/?"));
  // "http://127.0.0.1:80@evil.example" names the host evil.example: a user part is never local.
  if (authority.find('@') != std::string_view::npos) return unexpected(std::string(kPlainHttpRemoteError));
  std::string_view host;
  if (authority.starts_with('[')) {
    const std::string_view inner = authority.substr(1);
    host = inner.substr(0, inner.find(']'));
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (!is_local_host(host)) return unexpected(std::string(kPlainHttpRemoteError));
  return "ws://" + std::string(rest);
}

}  // namespace velnor::desktop
