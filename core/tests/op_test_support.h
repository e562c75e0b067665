#pragma once
// Running core operations in table tests: an operation's outcome as its error's display text, and the
// stash as the sequence numbers of its frames.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/core_error.h"
#include "core/state/core_state.h"
#include "testing/core/run_op.h"

namespace velnor::testing {

/// Runs an operation on a state and gives its outcome: the error's display text, empty on success.
using Operation = std::function<std::string(CoreState&)>;

template <class T>
std::string outcome(const CoreResult<T>& r) {
  return r ? std::string() : core_error_text(r.error());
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

}  // namespace velnor::testing
