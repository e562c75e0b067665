#pragma once
// What an HTTP request can fail with: a kind that callers decide on (retry a connection failure, report a
// time-out), the failure's own display text, and its chain of causes from the outermost inwards.

#include <cstdint>
#include <string>
#include <vector>

namespace velnor::http {

enum class HttpErrorKind : std::uint8_t {
  Url,      // the address is not an absolute http or https URL the client can reach
  Connect,  // name resolution, the TCP connection or the TLS handshake (certificate checks included)
  Timeout,  // the request's time limit ran out, whatever step it was at
  Send,     // writing the request, or the connection ending before a reply's header arrived
  Body,     // reading the reply's body: cut short, malformed or beyond the body size limit
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Connect;
  std::string message;              // "error sending request for url (https://…)"
  std::vector<std::string> causes;  // outermost first: "tcp connect error", "Connection refused"
};

/// The error's display text, then " → " and each cause's text in turn, outermost first.
std::string http_error_text(const HttpError& error);

}  // namespace velnor::http
