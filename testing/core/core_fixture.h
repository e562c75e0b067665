#pragma once
// A CoreState over the three test doubles, which stay reachable through the pointers kept here.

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
    state = new_core_state(store, std::move(t), std::move(e));
  }
};

}  // namespace velnor::testing
