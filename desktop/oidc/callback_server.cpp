#include "desktop/oidc/callback_server.h"

#include <array>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace velnor::desktop {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

using Strand = asio::strand<asio::any_io_executor>;
using Socket = tcp::socket;

void close(Socket& socket) {
  boost::system::error_code ignored;
  socket.shutdown(Socket::shutdown_both, ignored);
  socket.close(ignored);
}

// What the accept loop and the connections it reads share; touched on the strand only.
struct Pending {
  explicit Pending(tcp::acceptor& l) : listener(&l) {}
  tcp::acceptor* listener;                       // none once the server has ended
  std::list<std::shared_ptr<Socket>> sockets;    // the connections open now, oldest first
  std::optional<CallbackParams> redirect;        // the redirect of this sign-in, once answered

  void forget(const std::shared_ptr<Socket>& socket) { sockets.remove(socket); }
};

// Reads one connection's request within `limit` and answers it: a 404 for anything but the redirect of
// this sign-in, the page for the redirect, which then ends the server (its accept is cancelled).
asio::awaitable<void> serve_connection(std::shared_ptr<Pending> pending, std::shared_ptr<Socket> socket,
                                       std::string expected_state, std::chrono::milliseconds limit) {
  std::array<char, kCallbackRequestBuffer> buffer{};
  asio::steady_timer timer(socket->get_executor(), limit);
  auto read = co_await (socket->async_read_some(asio::buffer(buffer), kAsTuple) || timer.async_wait(kAsTuple));
  const auto done = [&] {
    close(*socket);
    pending->forget(socket);
  };
  // An idle connection, one that failed (reset: any local program can do that), or one the server let
  // go (it ended, or it made room for a newer one): dropped without an answer.
  if (read.index() == 1 || pending->listener == nullptr || !socket->is_open()) co_return done();
  auto [ec, n] = std::get<0>(read);
  if (ec && ec != asio::error::eof) co_return done();
  if (ec) n = 0;

  const auto params = read_callback_request(std::string_view(buffer.data(), n));
  // Only the redirect of this sign-in ends it: any other local request, whatever it carries, is not it.
  if (!params || params->state != expected_state || pending->redirect) {
    co_await asio::async_write(*socket, asio::buffer(kCallbackNotFound), kAsTuple);
    co_return done();
  }
  const bool signed_in = params->code && !params->error;
  const std::string answer = callback_page_answer(signed_in ? callback_success_page() : callback_failure_page());
  auto [write_ec, written] = co_await asio::async_write(*socket, asio::buffer(answer), kAsTuple);
  (void)write_ec;
  (void)written;
  done();
  if (pending->listener == nullptr || pending->redirect) co_return;
  pending->redirect = *params;
  boost::system::error_code ignored;
  pending->listener->cancel(ignored);
}

// The accept loop, on the strand: each connection is read beside the others, at most
// kCallbackConnectionsMax at once, the oldest dropped to make room.
asio::awaitable<Result<CallbackParams, std::string>> accept_connections(tcp::acceptor& listener, Strand strand,
                                                                        std::string expected_state,
                                                                        std::chrono::milliseconds read_limit) {
  auto pending = std::make_shared<Pending>(listener);
  // However the server ends (the redirect, a failed listener, its caller's limit), its connections end
  // with it and their readers leave the listener alone.
  struct EndConnections {
    std::shared_ptr<Pending> pending;
    ~EndConnections() {
      pending->listener = nullptr;
      for (const auto& s : pending->sockets) close(*s);
      pending->sockets.clear();
    }
  } end_connections{pending};

  for (;;) {
    auto [ec, socket] = co_await listener.async_accept(strand, kAsTuple);
    if (pending->redirect) co_return *pending->redirect;
    if (ec == asio::error::connection_aborted) continue;  // a connection that ended before it was taken
    if (ec) co_return unexpected(ec.message());
    if (pending->sockets.size() >= kCallbackConnectionsMax) {
      close(*pending->sockets.front());
      pending->sockets.pop_front();
    }
    auto taken = std::make_shared<Socket>(std::move(socket));
    pending->sockets.push_back(taken);
    asio::co_spawn(strand, serve_connection(pending, std::move(taken), expected_state, read_limit), asio::detached);
  }
}

}  // namespace

asio::awaitable<Result<CallbackParams, std::string>> oidc_callback_server(tcp::acceptor& listener,
                                                                          std::string expected_state,
                                                                          std::chrono::milliseconds read_limit) {
  // One strand for the loop and every connection, whatever pool the caller runs on; a cancel of this
  // call reaches the loop through co_spawn.
  Strand strand = asio::make_strand(listener.get_executor());
  co_return co_await asio::co_spawn(strand, accept_connections(listener, strand, std::move(expected_state), read_limit),
                                    asio::use_awaitable);
}

}  // namespace velnor::desktop
