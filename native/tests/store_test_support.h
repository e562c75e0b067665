#pragma once
// Test support for the profile database: awaiting store operations outside the core actor, temporary
// profile folders, and one opened database shared by a whole test suite (opening costs a key derivation).

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/statement.h"

namespace velnor::native::testing {

/// Runs one store operation to completion on a private io_context.
template <class T>
CoreResult<T> await_op(StoreOp<T> op) {
  boost::asio::io_context ctx;
  std::optional<CoreResult<T>> out;
  boost::asio::co_spawn(ctx, std::move(op), [&](std::exception_ptr e, CoreResult<T> r) {
    if (!e) out.emplace(std::move(r));
  });
  ctx.run();
  if (!out) return unexpected(CoreError::other("store operation did not complete"));
  return std::move(*out);
}

/// The whole content of a file; empty when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

/// Replaces the whole content of a file with `bytes` (creating it when missing).
inline void write_file_bytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

/// The lengths a write-ahead log can be cut back to, one after each commit frame it holds (whether or not
/// its salt is the log's current one): SQLite reads a log so cut up to that commit, so each gives a state
/// of the database that the log still holds.
inline std::vector<std::size_t> commit_points(const std::string& wal) {
  constexpr std::size_t kHeader = 32, kFrameHeader = 24;
  std::vector<std::size_t> out;
  if (wal.size() < kHeader) return out;
  const auto u32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(wal[at])) << 24) | (std::uint32_t(std::uint8_t(wal[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(wal[at + 2])) << 8) | std::uint32_t(std::uint8_t(wal[at + 3]));
  };
  const std::size_t frame = kFrameHeader + u32(8);
  for (std::size_t at = kHeader; at + frame <= wal.size(); at += frame)
    if (u32(at + 4) != 0) out.push_back(at + frame);  // a commit frame gives the database's size after it
  return out;
}

/// A fresh folder removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("velnor-db-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline WireMessage make_message(std::string id, std::string sender, std::string body, std::int64_t sent_at = 0) {
  WireMessage m;
  m.id = std::move(id);
  m.sender = std::move(sender);
  m.body = std::move(body);
  m.sent_at = sent_at;
  return m;
}

inline ConvMeta make_conv_meta(std::string id, std::string name = {}) {
  ConvMeta m;
  m.id = std::move(id);
  m.name = std::move(name);
  return m;
}

inline WorkspaceInfo make_workspace(std::string id, std::string name = {}) {
  WorkspaceInfo w;
  w.id = std::move(id);
  w.name = std::move(name);
  return w;
}

inline constexpr const char* kTestKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

/// Runs `sql` on the database's connection, for fixtures that plant rows the store itself never writes.
inline void exec_sql(ProfileDb& db, const std::string& sql) {
  CoreResult<void> r = db.with_connection([&](sqlite3* c) { return exec_batch(c, sql.c_str()); });
  ASSERT_TRUE(r) << r.error().text;
}

/// The first column of the first row of `sql` as an integer, or -1 without a row.
inline std::int64_t query_int(ProfileDb& db, const std::string& sql) {
  return db.with_connection([&](sqlite3* c) -> std::int64_t {
    CoreResult<Statement> st = Statement::prepare(c, sql);
    if (!st) return -2;
    CoreResult<bool> row = st->step();
    return row && *row ? sqlite3_column_int64(st->handle(), 0) : -1;
  });
}

/// The pages `call` reads on `db`'s connection, from the page cache or the file.
template <class F>
int pages_read(ProfileDb& db, const F& call) {
  const auto count = [&] {
    return db.with_connection([](sqlite3* c) {
      int hit = 0, miss = 0, high = 0;
      sqlite3_db_status(c, SQLITE_DBSTATUS_CACHE_HIT, &hit, &high, 0);
      sqlite3_db_status(c, SQLITE_DBSTATUS_CACHE_MISS, &miss, &high, 0);
      return hit + miss;
    });
  };
  const int before = count();
  call();
  return count() - before;
}

/// One database for the whole suite, emptied before every test.
class SharedDbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    CoreResult<ProfileDbHandle> db = open_profile_db(dir_->path() / "velnor.db", kTestKey);
    ASSERT_TRUE(db) << db.error().text;
    db_ = new ProfileDbHandle(std::move(*db));
  }
  static void TearDownTestSuite() {
    delete db_;
    delete dir_;
    db_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(db_, nullptr);
    exec_sql(db(),
             "DELETE FROM message; DELETE FROM conv_expire; DELETE FROM scheduled_send; DELETE FROM stream_cursor;"
             "DELETE FROM verified; DELETE FROM device_owner; DELETE FROM conversation; DELETE FROM conv_meta;"
             "DELETE FROM meta; DELETE FROM search_conv; DELETE FROM message_search;"
             "DROP TRIGGER IF EXISTS fail_insert;");
  }
  static ProfileDb& db() { return **db_; }
  static ProfileDbHandle handle() { return *db_; }

 private:
  static inline TempDir* dir_ = nullptr;
  static inline ProfileDbHandle* db_ = nullptr;
};

}  // namespace velnor::native::testing
