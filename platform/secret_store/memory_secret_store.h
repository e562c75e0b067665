#pragma once
// An in-memory SecretStore for tests, with switches that make each kind of failure happen on demand.
// Thread-safe.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/secret_store/secret_store.h"

namespace velnor::platform {

class MemorySecretStore final : public SecretStore {
 public:
  struct Faults {
    std::optional<SecretError> open{};    // every open fails with this
    std::optional<SecretError> read{};    // every read fails with this (instead of its outcome)
    std::optional<SecretError> write{};   // every write fails with this
    std::optional<SecretError> remove{};  // every delete fails with this
    bool drop_writes = false;           // writes report success but store nothing
  };

  SecretResult<std::unique_ptr<SecretEntry>> open(std::string_view service, std::string_view account) override;
  /// Fails every call in flight and every later one with Unavailable "the store's calls were cancelled".
  void cancel_all() override;
  bool cancelled() const override;

  /// While held, every call (open, read, write, delete) waits until release_calls() or cancel_all(): a
  /// store that does not answer.
  void hold_calls();
  void release_calls();
  /// The calls waiting now.
  std::size_t waiting_calls() const;

  /// Direct access for setting up and checking a test, past every fault, in plain strings.
  std::optional<std::string> get(std::string_view service, std::string_view account) const;
  void put(std::string_view service, std::string_view account, std::string secret);
  void erase(std::string_view service, std::string_view account);
  std::size_t size() const;

  void set_faults(Faults faults);
  Faults faults() const;
  /// Number of successful writes so far (dropped ones included).
  std::size_t writes() const;

 private:
  class Entry;
  using Key = std::pair<std::string, std::string>;

  /// Waits (with `lock` held on mutex_) while calls are held; the cancellation's error once cancel_all()
  /// was called.
  std::optional<SecretError> wait_turn(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  bool cancelled_ = false;
  std::size_t waiting_ = 0;
  std::map<Key, crypto::SecretString, std::less<>> secrets_;
  Faults faults_;
  std::size_t writes_ = 0;
};

}  // namespace velnor::platform
