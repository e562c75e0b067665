#pragma once
// The WebSocket layer's error texts: one mapping from the errors of the network, TLS, HTTP and WebSocket
// layers to the texts the core shows after "transport error: ".

#include <string>

#include <boost/system/error_code.hpp>

namespace velnor::transport {

/// The text for a failed network, TLS, HTTP or WebSocket step.
std::string ws_error_text(const boost::system::error_code& ec);

/// "HTTP error: <status> <reason>" for an upgrade the server refused with an HTTP response.
std::string http_refusal_text(unsigned status, std::string_view reason);

/// "URL error: <why>".
std::string url_error_text(std::string_view why);

}  // namespace velnor::transport
