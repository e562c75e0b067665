#pragma once
// A file layer for tests that counts the syncs SQLite asks of each kind of file (the main database file and
// its log), passing every call on to the layer it wraps. Installed as the default for as long as it lives,
// so that a database opened meanwhile goes through it.

#include <sqlite3.h>

#include <atomic>

namespace velnor::native::testing {

class SyncCountingVfs {
 public:
  SyncCountingVfs() : real_(sqlite3_vfs_find(nullptr)) {
    instance() = this;
    vfs_ = *real_;
    vfs_.zName = "velnor-sync-counting";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &SyncCountingVfs::open;
    // The calls that take the layer itself go to the real one with its own handle.
    vfs_.xDelete = [](sqlite3_vfs* v, const char* n, int s) { return self(v)->real_->xDelete(self(v)->real_, n, s); };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* o) {
      return self(v)->real_->xAccess(self(v)->real_, n, f, o);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* n, int sz, char* o) {
      return self(v)->real_->xFullPathname(self(v)->real_, n, sz, o);
    };
    vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* o) { return self(v)->real_->xRandomness(self(v)->real_, n, o); };
    vfs_.xSleep = [](sqlite3_vfs* v, int us) { return self(v)->real_->xSleep(self(v)->real_, us); };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* t) { return self(v)->real_->xCurrentTime(self(v)->real_, t); };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* o) {
      return self(v)->real_->xGetLastError(self(v)->real_, n, o);
    };
    vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) {
      return self(v)->real_->xCurrentTimeInt64(self(v)->real_, t);
    };
    vfs_.xDlOpen = nullptr;
    vfs_.xDlError = nullptr;
    vfs_.xDlSym = nullptr;
    vfs_.xDlClose = nullptr;
    vfs_.xSetSystemCall = nullptr;
    vfs_.xGetSystemCall = nullptr;
    vfs_.xNextSystemCall = nullptr;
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
    sqlite3_file base;
    sqlite3_file* real;
    int kind;  // SQLITE_OPEN_MAIN_DB, SQLITE_OPEN_WAL, or another
  };

  static SyncCountingVfs*& instance() {
    static SyncCountingVfs* current = nullptr;
    return current;
  }
  static SyncCountingVfs* self(sqlite3_vfs* v) { return static_cast<SyncCountingVfs*>(v->pAppData); }
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int open(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->kind = flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL);
    const int rc = self(v)->real_->xOpen(self(v)->real_, name, file->real, flags, out_flags);
    file->base.pMethods = rc == SQLITE_OK && file->real->pMethods ? &kMethods : nullptr;
    return rc;
  }

  static int sync(sqlite3_file* f, int flags) {
    File* file = reinterpret_cast<File*>(f);
    if (file->kind == SQLITE_OPEN_MAIN_DB) ++instance()->main_syncs_;
    if (file->kind == SQLITE_OPEN_WAL) ++instance()->log_syncs_;
    return file->real->pMethods->xSync(file->real, flags);
  }

  static constexpr sqlite3_io_methods kMethods = {
      3,
      [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
      [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); },
      [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        return real(f)->pMethods->xWrite(real(f), b, n, o);
      },
      [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); },
      &SyncCountingVfs::sync,
      [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); },
      [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
      [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
      [](sqlite3_file* f, int* o) { return real(f)->pMethods->xCheckReservedLock(real(f), o); },
      [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); },
      [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
      [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
      [](sqlite3_file* f, int r, int sz, int e, void volatile** p) {
        return real(f)->pMethods->xShmMap(real(f), r, sz, e, p);
      },
      [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); },
      [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
      [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
      [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); },
      [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
  };

  sqlite3_vfs* real_;
  sqlite3_vfs vfs_{};
  std::atomic<int> main_syncs_{0};
  std::atomic<int> log_syncs_{0};
};

}  // namespace velnor::native::testing
