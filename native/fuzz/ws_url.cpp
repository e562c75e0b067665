// The WebSocket URL parser: whatever it takes names a host, a port of digits and a request target that
// starts with "/"; a plain "ws" URL it takes names a loopback host.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <boost/system/error_code.hpp>

#include "native/transport/ws_url.h"

namespace {

void require(bool ok, const char* what) {
  if (ok) return;
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

bool is_localhost(std::string_view host) {
  constexpr std::string_view kLocal = "localhost";
  return std::ranges::equal(host, kLocal, [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor::transport;
  auto t = parse_ws_url(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!t) return 0;
  require(!t->host.empty(), "a URL taken without a host");
  require(!t->port.empty() && std::ranges::all_of(t->port, [](char c) { return c >= '0' && c <= '9'; }),
          "a URL taken with a port that is not all digits");
  require(t->target.starts_with('/'), "a request target that does not start with /");
  if (!t->tls) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(t->host, ec);
    require(ec ? !t->host_is_ip && is_localhost(t->host) : is_loopback_address(address),
            "plain ws taken to a host that is not loopback");
  }
  return 0;
}
