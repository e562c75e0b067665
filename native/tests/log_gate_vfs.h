#pragma once
// A file layer for tests that can stop the log's syncs until it is told to let them go, and fail the
// writes to the log, passing every other call on to the layer it wraps. Installed as the default for as
// long as it lives, so that a database opened meanwhile goes through it.

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "native/tests/wrapping_vfs.h"

namespace velnor::native::testing {

class LogGateVfs {
 public:
  LogGateVfs() : real_(sqlite3_vfs_find(nullptr)) {
    instance() = this;
    wrap_vfs(vfs_, real_, "velnor-log-gate", static_cast<int>(sizeof(File)));
    vfs_.xOpen = &LogGateVfs::open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~LogGateVfs() {
    release();
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
  }
  LogGateVfs(const LogGateVfs&) = delete;
  LogGateVfs& operator=(const LogGateVfs&) = delete;

  /// From now on a sync of the log waits until release().
  void hold_syncs() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  /// Waits until a sync of the log is held, and gives the thread that asked for it; none after 30 s.
  std::optional<std::thread::id> held_sync() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_by_.has_value(); })) return std::nullopt;
    return held_by_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  /// Every write to the log fails while set.
  void fail_log_writes(bool fail) { failing_writes_ = fail; }

 private:
  struct File {
    WrappedFile wrapped;
    bool log;
  };

  static LogGateVfs*& instance() {
    static LogGateVfs* current = nullptr;
    return current;
  }
  static int open(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    reinterpret_cast<File*>(f)->log = (flags & SQLITE_OPEN_WAL) != 0;
    return open_wrapped<File>(v, name, f, flags, out_flags, &kMethods);
  }

  static int sync(sqlite3_file* f, int flags) {
    File* file = reinterpret_cast<File*>(f);
    if (file->log) {
      LogGateVfs& gate = *instance();
      std::unique_lock lock(gate.mutex_);
      if (gate.holding_) {
        gate.held_by_ = std::this_thread::get_id();
        gate.changed_.notify_all();
        gate.changed_.wait(lock, [&] { return !gate.holding_; });
        gate.held_by_.reset();
      }
    }
    return file->wrapped.real->pMethods->xSync(file->wrapped.real, flags);
  }

  static int write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
    File* file = reinterpret_cast<File*>(f);
    if (file->log && instance()->failing_writes_.load()) return SQLITE_IOERR_WRITE;
    return file->wrapped.real->pMethods->xWrite(file->wrapped.real, data, n, offset);
  }

  static constexpr sqlite3_io_methods kMethods = [] {
    sqlite3_io_methods m = kPassThroughFileMethods;
    m.xSync = &LogGateVfs::sync;
    m.xWrite = &LogGateVfs::write;
    return m;
  }();

  sqlite3_vfs* real_;
  sqlite3_vfs vfs_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  std::optional<std::thread::id> held_by_;
  std::atomic<bool> failing_writes_{false};
};

}  // namespace velnor::native::testing
