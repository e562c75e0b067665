#pragma once
// EngineLock: the group-encryption engine behind its lock, which ranks after the store's.
//
// The core's lock order: the store's lock (CoreStore::lock, the profile database's connection lock) first,
// then the engine's. The engine writes its groups through the store (the MLS storage over the same
// database), so a call into the engine takes the store's lock; and a write batch, which holds the store's
// lock from its start to its end, calls the engine. with() therefore takes the store's lock before the
// engine's, whether or not a batch is open, so that no thread ever holds the engine's lock while it waits
// for the store's. Nothing that holds the engine's lock takes any other lock but the store's, which it
// already holds.

#include <memory>
#include <mutex>
#include <utility>

#include "core/mls_engine.h"
#include "core/store.h"

namespace velnor {

class EngineLock {
 public:
  /// `store` (none in a state without one) outlives the lock.
  EngineLock(CoreStore* store, std::unique_ptr<MlsEngine> engine) : store_(store), engine_(std::move(engine)) {}
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

  /// Runs `f(engine)` (the engine's handle, none when the state has no engine) under the store's lock and
  /// the engine's, taken in that order. `f` must not suspend.
  template <class F>
  decltype(auto) with(F&& f) {
    std::unique_lock<CoreStore> store_lock;
    if (store_) store_lock = std::unique_lock<CoreStore>(*store_);
    std::lock_guard engine_lock(mutex_);
    return std::forward<F>(f)(engine_);
  }

 private:
  CoreStore* store_;
  std::mutex mutex_;
  std::unique_ptr<MlsEngine> engine_;
};

}  // namespace velnor
