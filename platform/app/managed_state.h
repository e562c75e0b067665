#pragma once
// The application's shared states, registered once each and looked up by type. A state is registered
// before anything that needs it can run (the setup step registers them before a window can invoke) and
// stays for the life of the application. Thread-safe.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace velnor::platform {

class ManagedState {
 public:
  /// Registers `state` as the one T; false (and nothing changes) when a T is registered already.
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    return states_.emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  /// The registered T, or nullptr.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    const auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace velnor::platform
