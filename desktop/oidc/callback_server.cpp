#include "desktop/oidc/callback_server.h"

#include <array>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace velnor::desktop {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

void close(asio::ip::tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace

asio::awaitable<Result<CallbackParams, std::string>> oidc_callback_server(asio::ip::tcp::acceptor& listener,
                                                                          std::string expected_state,
                                                                          std::chrono::milliseconds read_limit) {
  for (;;) {
    auto [aec, socket] = co_await listener.async_accept(kAsTuple);
    if (aec == asio::error::connection_aborted) continue;  // a connection that ended before it was taken
    if (aec) co_return unexpected(aec.message());

    std::array<char, kCallbackRequestBuffer> buffer{};
    asio::steady_timer limit(socket.get_executor(), read_limit);
    auto read = co_await (socket.async_read_some(asio::buffer(buffer), kAsTuple) || limit.async_wait(kAsTuple));
    if (read.index() == 1) {  // an idle connection: let it go and serve the next
      close(socket);
      continue;
    }
    auto [rec, n] = std::get<0>(read);
    if (rec && rec != asio::error::eof) {  // a connection that failed (reset): any local program can do that
      close(socket);
      continue;
    }
    if (rec) n = 0;

    const auto params = read_callback_request(std::string_view(buffer.data(), n));
    // Only the redirect of this sign-in ends it: any other local request, whatever it carries, is not it.
    if (!params || params->state != expected_state) {
      co_await asio::async_write(socket, asio::buffer(kCallbackNotFound), kAsTuple);
      close(socket);
      continue;
    }
    const bool signed_in = params->code && !params->error;
    const std::string answer = callback_page_answer(signed_in ? callback_success_page() : callback_failure_page());
    co_await asio::async_write(socket, asio::buffer(answer), kAsTuple);
    close(socket);
    co_return *params;
  }
}

}  // namespace velnor::desktop
