// The victim's side of the power cut (power_cut.h): SQLite's default file layer wrapped, keeping in the
// journal what each write to a file of the profile replaces until that file's next sync.

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "native/tests/wrapping_vfs.h"
#include "testing/crash/power_cut.h"
#include "testing/crash/power_cut_journal.h"

namespace velnor::crash {

namespace {

using native::testing::wrapped;
using native::testing::WrappedFile;

/// The log's header: a write past it is a frame.
constexpr sqlite3_int64 kLogHeaderBytes = 32;

enum class Armed { None, Sync, Write };

/// What the layer keeps of one file of the profile.
struct KeptFile {
  std::uint64_t synced_size = 0;       // its size at its last sync (or when first seen)
  std::set<std::uint64_t> sectors;     // the sectors kept since then
};

struct Layer {
  std::mutex mutex;
  sqlite3_vfs* real = nullptr;
  sqlite3_vfs vfs{};
  std::string prefix;  // the profile folder's path and a slash
  int journal = -1;
  bool refuse_checkpoint_sync = false;
  std::map<std::string, KeptFile> files;  // by path
  std::vector<std::string> paths;         // the paths of open files, by the index their handle holds
  std::atomic<Armed> armed{Armed::None};
  std::atomic<long> left{0};
};

Layer& layer() {
  static Layer* l = new Layer;  // lives as long as the process: SQLite may call it until the end
  return *l;
}

/// One open file: SQLite's handle and the wrapped file, then what the layer knows of it.
struct File {
  WrappedFile wrapped;
  int path;                 // index in Layer::paths; -1 for a file outside the profile
  bool log;                 // the profile's log
  bool frames_unsynced;     // a frame was written to the log since its last sync
  bool refused;             // the last sync of the log was refused, and nothing was written to it since
};

File* as_file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

/// Appends one record to the journal, in one write. Caller holds the lock.
void append(Layer& l, const JournalRecord& r) {
  const std::string bytes = encode_journal_record(r);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t n = ::write(l.journal, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(5);  // a power cut it could not record would be no power cut at all
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

/// Counts one sync or write of an armed kind; true when it is the one to die at.
bool comes_due(Armed kind) {
  Layer& l = layer();
  return l.armed.load() == kind && l.left.fetch_sub(1) == 1;
}

std::uint64_t size_of(sqlite3_file* real_file) {
  sqlite3_int64 n = 0;
  if (real_file->pMethods->xFileSize(real_file, &n) != SQLITE_OK || n < 0) return 0;
  return static_cast<std::uint64_t>(n);
}

/// Keeps the sectors [first, last] of `f` not kept since its last sync, as they are now. Caller holds the lock.
void keep_sectors(Layer& l, sqlite3_file* file, std::uint64_t first, std::uint64_t last) {
  const std::string& path = l.paths[static_cast<std::size_t>(as_file(file)->path)];
  KeptFile& kept = l.files[path];
  const std::uint64_t size = size_of(wrapped(file));
  for (std::uint64_t s = first; s <= last; ++s) {
    if (!kept.sectors.insert(s).second) continue;
    const std::uint64_t start = s * kPowerCutSector;
    const std::uint64_t present = start >= size ? 0 : std::min(kPowerCutSector, size - start);
    std::string bytes(present, '\0');
    if (present > 0)
      (void)wrapped(file)->pMethods->xRead(wrapped(file), bytes.data(), static_cast<int>(present),
                                           static_cast<sqlite3_int64>(start));
    append(l, JournalRecord{'P', path, s, std::move(bytes)});
  }
}

/// Writes every file's synced size again to a journal started over, once nothing is kept: what it held is
/// durable. Caller holds the lock.
void start_over_when_all_synced(Layer& l) {
  for (const auto& [path, kept] : l.files)
    if (!kept.sectors.empty()) return;
  if (::ftruncate(l.journal, 0) != 0) ::_exit(5);
  for (const auto& [path, kept] : l.files) append(l, JournalRecord{'Z', path, kept.synced_size, {}});
}

int write_kept(sqlite3_file* file, const void* data, int n, sqlite3_int64 offset) {
  File* f = as_file(file);
  if (f->path >= 0 && n > 0) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    const auto from = static_cast<std::uint64_t>(offset);
    keep_sectors(l, file, from / kPowerCutSector, (from + static_cast<std::uint64_t>(n) - 1) / kPowerCutSector);
    if (f->log && offset + n > kLogHeaderBytes) f->frames_unsynced = true;
    f->refused = false;
  }
  const int rc = wrapped(file)->pMethods->xWrite(wrapped(file), data, n, offset);
  if (f->path >= 0 && comes_due(Armed::Write)) ::raise(SIGKILL);
  return rc;
}

int truncate_kept(sqlite3_file* file, sqlite3_int64 size) {
  File* f = as_file(file);
  if (f->path >= 0) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    const std::uint64_t now = size_of(wrapped(file));
    const auto to = static_cast<std::uint64_t>(size);
    if (now > to) keep_sectors(l, file, to / kPowerCutSector, (now - 1) / kPowerCutSector);
  }
  return wrapped(file)->pMethods->xTruncate(wrapped(file), size);
}

int sync_kept(sqlite3_file* file, int flags) {
  File* f = as_file(file);
  if (f->path < 0) return wrapped(file)->pMethods->xSync(wrapped(file), flags);
  if (comes_due(Armed::Sync)) ::raise(SIGKILL);
  Layer& l = layer();
  if (f->log && l.refuse_checkpoint_sync && f->frames_unsynced && !f->refused) {
    // The first sync of the log after its frames is a checkpoint's: refused, so that the commit's own
    // sync of the log, which follows at once, must make it durable. Only that next sync passes: one
    // after another write is again a checkpoint's.
    f->refused = true;
    return SQLITE_IOERR_FSYNC;
  }
  const int rc = wrapped(file)->pMethods->xSync(wrapped(file), flags);
  if (rc != SQLITE_OK) return rc;
  f->refused = false;
  f->frames_unsynced = false;
  std::lock_guard lock(l.mutex);
  const std::string& path = l.paths[static_cast<std::size_t>(f->path)];
  KeptFile& kept = l.files[path];
  kept.sectors.clear();
  kept.synced_size = size_of(wrapped(file));
  append(l, JournalRecord{'S', path, kept.synced_size, {}});
  start_over_when_all_synced(l);
  return rc;
}

constexpr sqlite3_io_methods kMethods = [] {
  sqlite3_io_methods m = native::testing::kPassThroughFileMethods;
  m.xWrite = &write_kept;
  m.xTruncate = &truncate_kept;
  m.xSync = &sync_kept;
  return m;
}();

bool in_profile(const Layer& l, const char* name) { return name != nullptr && std::string_view(name).starts_with(l.prefix); }

int open_file(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  Layer& l = layer();
  File* f = as_file(file);
  f->wrapped.real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->path = -1;
  f->log = (flags & SQLITE_OPEN_WAL) != 0;
  f->frames_unsynced = false;
  f->refused = false;
  const int rc = l.real->xOpen(l.real, name, f->wrapped.real, flags, out_flags);
  f->wrapped.base.pMethods = rc == SQLITE_OK && wrapped(file)->pMethods ? &kMethods : nullptr;
  if (rc != SQLITE_OK || wrapped(file)->pMethods == nullptr || !in_profile(l, name)) return rc;
  std::lock_guard lock(l.mutex);
  const std::string path = name;
  if (!l.files.contains(path)) {
    KeptFile& kept = l.files[path];
    kept.synced_size = size_of(wrapped(file));
    append(l, JournalRecord{'Z', path, kept.synced_size, {}});
  }
  l.paths.push_back(path);
  f->path = static_cast<int>(l.paths.size() - 1);
  return rc;
}

int delete_file(sqlite3_vfs*, const char* name, int sync_dir) {
  Layer& l = layer();
  if (in_profile(l, name)) {
    std::lock_guard lock(l.mutex);
    l.files.erase(name);
    append(l, JournalRecord{'D', name, 0, {}});
  }
  return l.real->xDelete(l.real, name, sync_dir);
}

}  // namespace

bool install_power_cut_layer(const PowerCutLayerOptions& options) {
  Layer& l = layer();
  std::error_code ec;
  const std::filesystem::path profile = std::filesystem::weakly_canonical(options.profile, ec);
  if (ec) return false;
  l.prefix = profile.string() + "/";
  l.refuse_checkpoint_sync = options.refuse_checkpoint_sync;
  l.journal = ::open(options.journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (l.journal < 0) return false;
  l.real = sqlite3_vfs_find(nullptr);
  if (l.real == nullptr) return false;
  native::testing::wrap_vfs(l.vfs, l.real, "velnor-power-cut", static_cast<int>(sizeof(File)));
  l.vfs.xOpen = &open_file;
  l.vfs.xDelete = &delete_file;
  return sqlite3_vfs_register(&l.vfs, 1) == SQLITE_OK;
}

bool arm_power_cut(std::string_view kind, long n) {
  if (n < 1 || (kind != "sync" && kind != "write")) return false;
  Layer& l = layer();
  l.left.store(n);
  l.armed.store(kind == "sync" ? Armed::Sync : Armed::Write);
  return true;
}

}  // namespace velnor::crash
