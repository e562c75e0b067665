#pragma once
// WebSocket URLs: where a "ws" or "wss" URL points, and the rule that keeps plain "ws" on this machine.

#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "base/result.h"

namespace velnor::transport {

/// Where a WebSocket URL points. The URL is used exactly as given: its path and query are the request
/// target, and nothing is added.
struct WsTarget {
  bool tls = false;
  std::string host;         ///< the host to resolve and to check the certificate against (no brackets)
  std::string port;         ///< the URL's port, or 80 / 443
  std::string host_header;  ///< the URL's host and port as written
  std::string target;       ///< path and query, "/" when the path is empty
  bool host_is_ip = false;
};

/// Plain "ws" is taken only to a loopback host, since it carries the registration's auth text in the
/// clear; the text names the rule.
inline constexpr std::string_view kPlainWsRemoteError =
    "plain ws:// is allowed only to a loopback host (localhost, 127.0.0.0/8 or [::1]); use wss:// for any "
    "other host";

/// The URL's parts, or "URL error: …" (a "ws" URL whose host is not a loopback name or address among
/// them).
Result<WsTarget, std::string> parse_ws_url(std::string_view url);

/// A loopback address, an IPv4-mapped IPv6 one included.
bool is_loopback_address(const boost::asio::ip::address& a);

}  // namespace velnor::transport
