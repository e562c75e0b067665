/*
 * Keeps secrets in a map under one mutex, which the store's methods and the entries it hands out
 * share. Open, read, write and remove first pass through wait_turn, then check their injected
 * fault, and only then do their work. The direct accessors take the mutex but skip both steps, so
 * a test can inspect or change the map even while calls are held.
 */
#include "platform/secret_store/memory_secret_store.h"

namespace velnor::platform {

class MemorySecretStore::Entry final : public SecretEntry {
 public:
  // Keeps a plain reference, so the store must outlive its entries.
  Entry(MemorySecretStore& store, Key key) : store_(store), key_(std::move(key)) {}

  SecretResult<crypto::SecretString> read() override {
    std::unique_lock lock(store_.mutex_);
    if (auto cancelled = store_.wait_turn(lock)) return unexpected(*cancelled);
    // Checked after the wait, so a fault set while the call is held still applies, and it wins
    // over a missing key.
    if (store_.faults_.read) return unexpected(*store_.faults_.read);
    auto it = store_.secrets_.find(key_);
    if (it == store_.secrets_.end()) return unexpected(SecretError::no_entry());
    return it->second;
  }

  SecretResult<void> write(std::string_view secret) override {
    std::unique_lock lock(store_.mutex_);
    if (auto cancelled = store_.wait_turn(lock)) return unexpected(*cancelled);
    if (store_.faults_.write) return unexpected(*store_.faults_.write);
    // Counted before the drop check: with drop_writes set, two writes raise the count by 2 and
    // leave the map as it was. A write that fails above is not counted.
    ++store_.writes_;
    if (!store_.faults_.drop_writes) store_.secrets_[key_] = crypto::SecretString(secret);
    return {};
  }

  SecretResult<void> remove() override {
    std::unique_lock lock(store_.mutex_);
    if (auto cancelled = store_.wait_turn(lock)) return unexpected(*cancelled);
    if (store_.faults_.remove) return unexpected(*store_.faults_.remove);
    if (store_.secrets_.erase(key_) == 0) return unexpected(SecretError::no_entry());
    return {};
  }

 private:
  MemorySecretStore& store_;
  Key key_;
};

SecretResult<std::unique_ptr<SecretEntry>> MemorySecretStore::open(std::string_view service,
                                                                    std::string_view account) {
  std::unique_lock lock(mutex_);
  if (auto cancelled = wait_turn(lock)) return unexpected(*cancelled);
  if (faults_.open) return unexpected(*faults_.open);
  return std::unique_ptr<SecretEntry>(new Entry(*this, Key(service, account)));
}

// The wait gives up the mutex while blocked, so other threads can release, cancel or count the
// waiters. With nothing held it returns without blocking, and the raised count is never seen
// outside the lock.
std::optional<SecretError> MemorySecretStore::wait_turn(std::unique_lock<std::mutex>& lock) {
  ++waiting_;
  released_.wait(lock, [this] { return !held_ || cancelled_; });
  --waiting_;
  // Tested after waking because cancellation also ends a hold, and it wins even if the calls were
  // released too.
  if (cancelled_) return SecretError::unavailable("the store's calls were cancelled");
  return std::nullopt;
}

void MemorySecretStore::cancel_all() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  released_.notify_all();
}

bool MemorySecretStore::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void MemorySecretStore::hold_calls() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void MemorySecretStore::release_calls() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  released_.notify_all();
}

std::size_t MemorySecretStore::waiting_calls() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

std::optional<std::string> MemorySecretStore::get(std::string_view service, std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto it = secrets_.find(Key(service, account));
  if (it == secrets_.end()) return std::nullopt;
  return std::string(it->second);
}

void MemorySecretStore::put(std::string_view service, std::string_view account, std::string secret) {
  std::lock_guard lock(mutex_);
  secrets_[Key(service, account)] = crypto::SecretString(secret);
  // Must follow the line above, which still reads this text.
  crypto::wipe_string(secret);
}

void MemorySecretStore::erase(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  secrets_.erase(Key(service, account));
}

std::size_t MemorySecretStore::size() const {
  std::lock_guard lock(mutex_);
  return secrets_.size();
}

void MemorySecretStore::set_faults(Faults faults) {
  std::lock_guard lock(mutex_);
  // Replaces the whole set, so a default Faults clears earlier ones.
  faults_ = std::move(faults);
}

MemorySecretStore::Faults MemorySecretStore::faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

std::size_t MemorySecretStore::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace velnor::platform
