/*
 * Splits a WebSocket URL into the parts a connect needs, without any name lookup; input it cannot
 * use comes back as error text. An unencrypted URL passes only if its host is loopback, judged by
 * address for an IP literal and by name otherwise.
 */
#include "native/transport/ws_url.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "base/gcc_false_alarm.h"
#include "base/loopback.h"
#include "native/transport/ws_errors.h"

namespace velnor::transport {

namespace asio = boost::asio;

bool is_loopback_address(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).is_loopback();
  }
  return a.is_loopback();
}

Result<WsTarget, std::string> parse_ws_url(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return unexpected(url_error_text(parsed.error().message()));
  // A view into the caller's `url`: parts kept in the result are copied into strings.
  const boost::urls::url_view u = *parsed;
  WsTarget t;
  const std::string scheme(u.scheme());
  if (scheme == "wss") {
    t.tls = true;
  } else if (scheme != "ws") {
    return unexpected(url_error_text("URL scheme not supported"));
  }
  if (!u.has_authority() || u.host_address().empty()) return unexpected(url_error_text("no host name in the URL"));
  if (u.has_userinfo()) return unexpected(url_error_text("credentials in the URL are not supported"));
  t.host = std::string(u.host_address());
  t.host_is_ip = u.host_type() == boost::urls::host_type::ipv4 || u.host_type() == boost::urls::host_type::ipv6;
  if (!t.tls) {
    bool local = false;
    if (u.host_type() == boost::urls::host_type::ipv4) {
      local = is_loopback_address(asio::ip::address(asio::ip::make_address_v4(u.host_ipv4_address().to_bytes())));
    } else if (u.host_type() == boost::urls::host_type::ipv6) {
      local = is_loopback_address(asio::ip::address(asio::ip::make_address_v6(u.host_ipv6_address().to_bytes())));
    } else if (u.host_type() == boost::urls::host_type::name) {
      local = is_loopback_host(t.host);
    }
    // An IPvFuture host matches no branch above, so `local` stays false and it is refused here.
    if (!local) return unexpected(url_error_text(kPlainWsRemoteError));
  }
  // Boost.URL 1.81 ends a port at its first non-digit and reads the rest as a path ("ws://h:80x/" gives
  // port 80 and path "x/"): a path after the authority must start with "/".
  if (!u.encoded_path().empty() && !u.encoded_path().starts_with('/'))
    return unexpected(url_error_text("invalid characters after the host or port"));
  t.port = u.has_port() && !u.port().empty() ? std::string(u.port()) : (t.tls ? "443" : "80");
  t.host_header = std::string(u.encoded_host_and_port());
  t.target = std::string(u.encoded_path());
  // GCC 12's false -Wrestrict on a literal assigned to a string (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Wrestrict")
  if (t.target.empty()) t.target = "/";
  VELNOR_GCC_FALSE_ALARM_END
  if (u.has_query()) {
    // An empty query keeps its mark, so "/x?" stays "/x?"; a fragment is not carried over.
    t.target += '?';
    t.target += std::string(u.encoded_query());
  }
  return t;
}

}  // namespace velnor::transport
