// The bundled SQLite is SQLCipher 4 with its default settings and really encrypts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// One connection for the length of a scope. The tests rely on the close at the end of the scope
// before they read the file's raw bytes or open it again with another key.
struct Db {
  sqlite3* h = nullptr;
  explicit Db(const fs::path& p) {
    EXPECT_EQ(sqlite3_open_v2(p.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    exec("PRAGMA cipher_log_level = NONE");
  }
  ~Db() { sqlite3_close_v2(h); }
  int key(std::string_view k) { return sqlite3_key_v2(h, "main", k.data(), static_cast<int>(k.size())); }
  int exec(const char* sql) { return sqlite3_exec(h, sql, nullptr, nullptr, nullptr); }
  // Gives "<error>" when the SQL does not compile or yields no row. The text is copied before the
  // finalize, which ends the life of SQLite's pointer.
  std::string text(const char* sql) {
    sqlite3_stmt* st = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
  }
};

// The process id keeps parallel runs apart, and a file left behind is removed so that the key
// applies to a new database.
fs::path temp_db() {
  fs::path dir = fs::temp_directory_path() / ("velnor-sqlcipher-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path p = dir / "t.db";
  fs::remove(p);
  return p;
}

TEST(SqlCipher, EncryptsWithTheDefaultSettings) {
  const fs::path path = temp_db();
  {
    Db db(path);
    ASSERT_EQ(db.key("correct horse"), SQLITE_OK);
    ASSERT_EQ(db.exec("CREATE TABLE t(x TEXT); INSERT INTO t VALUES ('secret row')"), SQLITE_OK);
    EXPECT_EQ(db.text("PRAGMA cipher_version").substr(0, 2), "4.");
    EXPECT_EQ(db.text("PRAGMA cipher_page_size"), "4096");
    EXPECT_EQ(db.text("PRAGMA kdf_iter"), "256000");
    EXPECT_EQ(db.text("PRAGMA cipher_hmac_algorithm"), "HMAC_SHA512");
    EXPECT_EQ(db.text("PRAGMA cipher_kdf_algorithm"), "PBKDF2_HMAC_SHA512");
  }
  {
    std::ifstream f(path, std::ios::binary);
    std::string head(16, '\0');
    f.read(head.data(), 16);
    // The explicit length keeps the closing NUL, which is part of the 16-byte header of a plain
    // SQLite file.
    EXPECT_NE(head, std::string("SQLite format 3\0", 16));
    // Reading goes on from byte 16, after the header taken above.
    std::string all((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(all.find("secret row"), std::string::npos);
  }
  {
    Db db(path);  // no key
    EXPECT_NE(db.exec("SELECT count(*) FROM t"), SQLITE_OK);
  }
  {
    Db db(path);
    // Setting a wrong key succeeds, as nothing is decrypted yet; the first read of the file
    // reports it.
    ASSERT_EQ(db.key("wrong"), SQLITE_OK);
    EXPECT_EQ(db.exec("SELECT count(*) FROM t"), SQLITE_NOTADB);
  }
  {
    Db db(path);
    ASSERT_EQ(db.key("correct horse"), SQLITE_OK);
    EXPECT_EQ(db.text("SELECT x FROM t"), "secret row");
  }
  fs::remove_all(path.parent_path());
}

}  // namespace
