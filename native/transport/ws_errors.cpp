/*
 * Turns failures of a connection into display text, each a prefix from transport_text followed by
 * detail. Error codes are sorted by category, while refusals and URL errors bring their own
 * detail.
 */
#include "native/transport/ws_errors.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include "core/transport.h"

namespace velnor::transport {

namespace {
std::string with(std::string_view prefix, const boost::system::error_code& ec) {
  std::string out(prefix);
  out += ec.message();
  return out;
}
}  // namespace

std::string ws_error_text(const boost::system::error_code& ec) {
  namespace ws = boost::beast::websocket;
  namespace http = boost::beast::http;
  using namespace transport_text;
  // Tested before the category check: closed belongs to that same category and would otherwise
  // come out as a protocol error.
  if (ec == ws::error::closed) return std::string(kClosedNormally);
  if (ec.category() == ws::make_error_code(ws::error::closed).category()) {
    switch (static_cast<ws::error>(ec.value())) {
      case ws::error::buffer_overflow:
      case ws::error::message_too_big:
        return with(kSpaceLimit, ec);
      case ws::error::bad_frame_payload:  // a text message that is not UTF-8
        return with(kUtf8, ec);
      default:
        return with(kProtocol, ec);
    }
  }
  if (ec.category() == http::make_error_code(http::error::end_of_stream).category()) {
    // The peer ended the connection between messages, so this counts as an I/O failure, not
    // malformed HTTP.
    if (ec == http::error::end_of_stream) return with(kIo, ec);
    return with(kHttpFormat, ec);
  }
  if (ec.category() == boost::asio::error::get_ssl_category() ||
      ec.category() == boost::asio::ssl::error::get_stream_category()) {
    return with(kTls, ec);
  }
  // Whatever no category above claims, such as a refused connection, ends here.
  return with(kIo, ec);
}

std::string http_refusal_text(unsigned status, std::string_view reason) {
  std::string out(transport_text::kHttp);
  out += std::to_string(status);
  // Without a reason the text stops at the number, with no trailing space.
  if (!reason.empty()) {
    out += ' ';
    out += reason;
  }
  return out;
}

std::string url_error_text(std::string_view why) {
  std::string out(transport_text::kUrl);
  out += why;
  return out;
}

}  // namespace velnor::transport
