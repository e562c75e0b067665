#pragma once
// An in-memory SecretStore for tests, with switches that make each kind of failure happen on demand.
// Thread-safe.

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

  /// Direct access for setting up and checking a test, past every fault.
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

  mutable std::mutex mutex_;
  std::map<Key, std::string, std::less<>> secrets_;
  Faults faults_;
  std::size_t writes_ = 0;
};

}  // namespace velnor::platform
