#pragma once
// Running core operations in table tests: an operation's outcome as its error's display text, the stash
// as the sequence numbers of its frames, and the check of an operation's one request and its reply.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core_error.h"
#include "core/state/core_state.h"
#include "crypto/tests/test_hex.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"
#include "testing/core/scripted_transport.h"

namespace velnor::testing {

/// Runs an operation on a state and gives its outcome: the error's display text, empty on success.
using Operation = std::function<std::string(CoreState&)>;

/// An error's display text.
inline std::string err(const CoreError& e) { return core_error_text(e); }

template <class T>
std::string outcome(const CoreResult<T>& r) {
  return r ? std::string() : err(r.error());
}

/// An Operation of `run`, a callable that takes the state and gives the operation's awaitable.
template <class Run>
Operation op(Run run) {
  return [run](CoreState& s) { return outcome(run_op(run(s))); };
}

/// The sequence numbers of the stashed frames, oldest first.
inline std::vector<std::uint64_t> stash_seqs(CoreState& state) {
  return state.inbound_stash.with([](const std::deque<InboundFrame>& q) {
    std::vector<std::uint64_t> out;
    for (const auto& f : q) out.push_back(f.seq);
    return out;
  });
}

/// Runs `run` on a fresh fixture whose server answers its one request with `reply`, and checks that it
/// succeeds, sends exactly the frame `bytes` (hex, spaces ignored) and consumes the reply.
inline void expect_one_exchange(const std::string& name, const Operation& run, const ScriptItem& reply,
                                std::string bytes) {
  CoreFixture fx;
  fx.transport->on_send({reply});
  EXPECT_EQ(run(*fx.state), "") << name;
  ASSERT_EQ(fx.transport->sent_bytes().size(), 1u) << name;
  std::erase(bytes, ' ');
  EXPECT_EQ(crypto::testing::hex(fx.transport->sent_bytes()[0]), bytes) << name;
  EXPECT_EQ(fx.transport->queued(), 0u) << name << ": the reply is consumed";
}

/// The scripted link with a say in what is sent: a test's subclass answers or records some frames itself in
/// its `send` and hands the rest to `scripted()`; receiving, closing and reconnecting are the scripted link's.
class ScriptedLinkHook : public ServerTransport {
 public:
  explicit ScriptedLinkHook(std::unique_ptr<ServerTransport> scripted)
      : owned_(std::move(scripted)), scripted_(static_cast<ScriptedTransport&>(*owned_)) {}

  boost::asio::awaitable<std::optional<InboundFrame>> recv() override { return scripted_.recv(); }
  boost::asio::awaitable<std::optional<InboundFrame>> try_recv() override { return scripted_.try_recv(); }
  bool is_closed() const override { return scripted_.is_closed(); }
  boost::asio::awaitable<CoreResult<void>> reconnect() override { return scripted_.reconnect(); }
  boost::asio::awaitable<void> close() override { return scripted_.close(); }

 protected:
  ScriptedTransport& scripted() { return scripted_; }

 private:
  std::unique_ptr<ServerTransport> owned_;
  ScriptedTransport& scripted_;
};

}  // namespace velnor::testing
