#pragma once
// A CoreState over the three test doubles, which stay reachable through the pointers kept here.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/state/core_state.h"
#include "testing/core/memory_store.h"
#include "testing/core/recording_mls_engine.h"
#include "testing/core/scripted_transport.h"

namespace velnor::testing {

struct CoreFixture {
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  ScriptedTransport* transport = nullptr;
  RecordingMlsEngine* engine = nullptr;
  std::unique_ptr<CoreState> state;

  CoreFixture() {
    auto t = std::make_unique<ScriptedTransport>();
    auto e = std::make_unique<RecordingMlsEngine>();
    transport = t.get();
    engine = e.get();
    transport->count_calls_while([s = store.get()] { return s->in_batch(); });
    state = new_core_state(store, std::move(t), std::move(e));
    // The engine's credential names this device, as registration and resume make it.
    engine->device_id = [s = state.get()] { return s->device_id.get().value_or(std::string()); };
  }
  // Nothing may wait on the link inside a write batch: a test that did so fails loudly, whatever it checks.
  ~CoreFixture() {
    if (transport && transport->calls_while_busy() > 0) {
      std::fprintf(stderr, "core fixture: the link was used inside a write batch\n");
      std::abort();
    }
  }
  CoreFixture(const CoreFixture&) = delete;
  CoreFixture& operator=(const CoreFixture&) = delete;
};

}  // namespace velnor::testing
