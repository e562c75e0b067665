#pragma once
// What a file layer of the tests starts from: a layer wraps SQLite's default one, each of its files holds
// the wrapped layer's file after its own fields, and every call it does not take itself goes on to the
// wrapped one. Used by the layer that counts syncs (sync_counting_vfs.h) and by the crash harness's power
// cut (testing/crash/power_cut_layer.cpp).

#include <sqlite3.h>

namespace velnor::native::testing {

/// How every file of a wrapping layer begins: SQLite's handle, then the wrapped layer's file (which the
/// layer places right after its own fields: its szOsFile is its file's size plus the wrapped one's).
struct WrappedFile {
  sqlite3_file base;
  sqlite3_file* real;
};

inline sqlite3_file* wrapped(sqlite3_file* f) { return reinterpret_cast<WrappedFile*>(f)->real; }

/// The layer a wrapping layer wraps (wrap_vfs keeps it in pAppData).
inline sqlite3_vfs* wrapped(sqlite3_vfs* v) { return static_cast<sqlite3_vfs*>(v->pAppData); }

/// File methods that pass every call on to the wrapped file; a layer copies them and replaces those it
/// takes itself.
inline constexpr sqlite3_io_methods kPassThroughFileMethods = {
    3,
    [](sqlite3_file* f) { return wrapped(f)->pMethods->xClose(wrapped(f)); },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return wrapped(f)->pMethods->xRead(wrapped(f), b, n, o); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      return wrapped(f)->pMethods->xWrite(wrapped(f), b, n, o);
    },
    [](sqlite3_file* f, sqlite3_int64 n) { return wrapped(f)->pMethods->xTruncate(wrapped(f), n); },
    [](sqlite3_file* f, int flags) { return wrapped(f)->pMethods->xSync(wrapped(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* n) { return wrapped(f)->pMethods->xFileSize(wrapped(f), n); },
    [](sqlite3_file* f, int l) { return wrapped(f)->pMethods->xLock(wrapped(f), l); },
    [](sqlite3_file* f, int l) { return wrapped(f)->pMethods->xUnlock(wrapped(f), l); },
    [](sqlite3_file* f, int* o) { return wrapped(f)->pMethods->xCheckReservedLock(wrapped(f), o); },
    [](sqlite3_file* f, int op, void* a) { return wrapped(f)->pMethods->xFileControl(wrapped(f), op, a); },
    [](sqlite3_file* f) { return wrapped(f)->pMethods->xSectorSize(wrapped(f)); },
    [](sqlite3_file* f) { return wrapped(f)->pMethods->xDeviceCharacteristics(wrapped(f)); },
    [](sqlite3_file* f, int r, int sz, int e, void volatile** p) {
      return wrapped(f)->pMethods->xShmMap(wrapped(f), r, sz, e, p);
    },
    [](sqlite3_file* f, int o, int n, int fl) { return wrapped(f)->pMethods->xShmLock(wrapped(f), o, n, fl); },
    [](sqlite3_file* f) { wrapped(f)->pMethods->xShmBarrier(wrapped(f)); },
    [](sqlite3_file* f, int d) { return wrapped(f)->pMethods->xShmUnmap(wrapped(f), d); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return wrapped(f)->pMethods->xFetch(wrapped(f), o, n, p); },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return wrapped(f)->pMethods->xUnfetch(wrapped(f), o, p); },
};

/// Opens `f` on the layer that `v` wraps, for a layer whose files are a `File` (beginning with a
/// WrappedFile) with the wrapped file right after it; once open, the layer's `methods` serve it.
template <class File>
int open_wrapped(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags,
                 const sqlite3_io_methods* methods) {
  File* file = reinterpret_cast<File*>(f);
  file->wrapped.real = reinterpret_cast<sqlite3_file*>(file + 1);
  const int rc = wrapped(v)->xOpen(wrapped(v), name, file->wrapped.real, flags, out_flags);
  file->wrapped.base.pMethods = rc == SQLITE_OK && file->wrapped.real->pMethods ? methods : nullptr;
  return rc;
}

/// `layer` made a copy of `real` named `name` whose files take `file_bytes` of their own before the wrapped
/// one's, whose calls on the layer itself (access, full path names, randomness, time, sleep, last error)
/// go to `real` with its own handle, and with no loadable extensions nor system calls to replace. The
/// caller sets its xOpen (and whatever else it takes itself) before it registers it. `real` is kept in
/// pAppData.
inline void wrap_vfs(sqlite3_vfs& layer, sqlite3_vfs* real, const char* name, int file_bytes) {
  layer = *real;
  layer.zName = name;
  layer.szOsFile = file_bytes + real->szOsFile;
  layer.pAppData = real;
  layer.xDelete = [](sqlite3_vfs* v, const char* n, int s) { return wrapped(v)->xDelete(wrapped(v), n, s); };
  layer.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* o) {
    return wrapped(v)->xAccess(wrapped(v), n, f, o);
  };
  layer.xFullPathname = [](sqlite3_vfs* v, const char* n, int sz, char* o) {
    return wrapped(v)->xFullPathname(wrapped(v), n, sz, o);
  };
  layer.xRandomness = [](sqlite3_vfs* v, int n, char* o) { return wrapped(v)->xRandomness(wrapped(v), n, o); };
  layer.xSleep = [](sqlite3_vfs* v, int us) { return wrapped(v)->xSleep(wrapped(v), us); };
  layer.xCurrentTime = [](sqlite3_vfs* v, double* t) { return wrapped(v)->xCurrentTime(wrapped(v), t); };
  layer.xGetLastError = [](sqlite3_vfs* v, int n, char* o) { return wrapped(v)->xGetLastError(wrapped(v), n, o); };
  layer.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) {
    return wrapped(v)->xCurrentTimeInt64(wrapped(v), t);
  };
  layer.xDlOpen = nullptr;
  layer.xDlError = nullptr;
  layer.xDlSym = nullptr;
  layer.xDlClose = nullptr;
  layer.xSetSystemCall = nullptr;
  layer.xGetSystemCall = nullptr;
  layer.xNextSystemCall = nullptr;
}

}  // namespace velnor::native::testing
