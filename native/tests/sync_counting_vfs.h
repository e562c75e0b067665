#pragma once
// A file layer for tests that counts the syncs SQLite asks of each kind of file (the main database file and
// its log), passing every call on to the layer it wraps. Installed as the default for as long as it lives,
// so that a database opened meanwhile goes through it.

#include <sqlite3.h>

#include <atomic>

#include "native/tests/wrapping_vfs.h"

namespace velnor::native::testing {

class SyncCountingVfs {
 public:
  SyncCountingVfs() : real_(sqlite3_vfs_find(nullptr)) {
    instance() = this;
    wrap_vfs(vfs_, real_, "velnor-sync-counting", static_cast<int>(sizeof(File)));
    vfs_.xOpen = &SyncCountingVfs::open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~SyncCountingVfs() {
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
  }
  SyncCountingVfs(const SyncCountingVfs&) = delete;
  SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

  int main_syncs() const { return main_syncs_.load(); }
  int log_syncs() const { return log_syncs_.load(); }
  void reset() {
    main_syncs_ = 0;
    log_syncs_ = 0;
  }

 private:
  struct File {
    WrappedFile wrapped;
    int kind;  // SQLITE_OPEN_MAIN_DB, SQLITE_OPEN_WAL, or another
  };

  static SyncCountingVfs*& instance() {
    static SyncCountingVfs* current = nullptr;
    return current;
  }
  static int open(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    reinterpret_cast<File*>(f)->kind = flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL);
    return open_wrapped<File>(v, name, f, flags, out_flags, &kMethods);
  }

  static int sync(sqlite3_file* f, int flags) {
    File* file = reinterpret_cast<File*>(f);
    if (file->kind == SQLITE_OPEN_MAIN_DB) ++instance()->main_syncs_;
    if (file->kind == SQLITE_OPEN_WAL) ++instance()->log_syncs_;
    return file->wrapped.real->pMethods->xSync(file->wrapped.real, flags);
  }

  static constexpr sqlite3_io_methods kMethods = [] {
    sqlite3_io_methods m = kPassThroughFileMethods;
    m.xSync = &SyncCountingVfs::sync;
    return m;
  }();

  sqlite3_vfs* real_;
  sqlite3_vfs vfs_{};
  std::atomic<int> main_syncs_{0};
  std::atomic<int> log_syncs_{0};
};

}  // namespace velnor::native::testing
