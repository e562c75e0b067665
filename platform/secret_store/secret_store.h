#pragma once
// SecretStore: the desktop's credential store, one secret text per (service, account). Callers open an
// entry anew for every access and never keep it between operations, so that a read after a write goes
// back to the store itself rather than to anything cached here.
//
// Secrets come out in wiped memory (SecretString) and go in as views of the caller's own; failure
// descriptions never hold the secret.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "crypto/secret.h"

namespace velnor::platform {

struct SecretError {
  enum class Kind {
    NoEntry,      // the store holds nothing for this service and account
    Unavailable,  // no store can be reached, or it did not answer in time
    Other,        // anything else; `description` says what
  };
  Kind kind = Kind::Other;
  std::string description;

  static SecretError no_entry() { return {Kind::NoEntry, "no entry"}; }
  static SecretError unavailable(std::string d) { return {Kind::Unavailable, std::move(d)}; }
  static SecretError other(std::string d) { return {Kind::Other, std::move(d)}; }
};

template <class T>
using SecretResult = Result<T, SecretError>;

/// One (service, account) of a store.
class SecretEntry {
 public:
  virtual ~SecretEntry() = default;
  virtual SecretResult<crypto::SecretString> read() = 0;
  /// Creates or replaces the secret.
  virtual SecretResult<void> write(std::string_view secret) = 0;
  /// Fails with NoEntry when there is nothing to delete.
  virtual SecretResult<void> remove() = 0;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretResult<std::unique_ptr<SecretEntry>> open(std::string_view service, std::string_view account) = 0;
  /// Ends every call in flight with Unavailable and refuses every later one at once: the program is
  /// ending. Safe from any thread.
  virtual void cancel_all() {}
  /// Whether cancel_all() was called: what waits for something else than the store (a lock another
  /// program holds) stops waiting then too.
  virtual bool cancelled() const { return false; }
};

}  // namespace velnor::platform
