#pragma once
// The root certificates the transport trusts: the Mozilla list, embedded at build time. The operating
// system's certificate store is never consulted.

#include <cstddef>
#include <string_view>

namespace velnor::transport {

/// Every built-in root, PEM, concatenated.
std::string_view builtin_root_certificates_pem();

/// How many roots builtin_root_certificates_pem() holds.
std::size_t builtin_root_certificate_count();

}  // namespace velnor::transport
