#pragma once
// Loopback hosts: the names and addresses that stay on this machine. Plain http and ws are taken only to
// them, since whatever they carry crosses no network.

#include <string_view>

namespace velnor {

/// Whether `host` (a URL's host without brackets, or an address as text) is "localhost" in any case, an
/// IPv4 address in 127.0.0.0/8, "::1", or an IPv4-mapped IPv6 address of 127.0.0.0/8.
bool is_loopback_host(std::string_view host);

}  // namespace velnor
