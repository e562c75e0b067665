/*
 * Drives the in-memory secret store through the same entries that callers use, and compares the
 * results with what the store itself holds. Secrets go in by an entry's write or straight in by
 * put, and come back by read or get. The fault tests set their switches between seeding and
 * acting, so the seeded value shows whether a failed operation changed anything.
 */
#include "platform/secret_store/memory_secret_store.h"

#include <gtest/gtest.h>

namespace velnor::platform {
namespace {

using Kind = SecretError::Kind;

// Reports a failed open without ending the test and returns null, so a caller that goes on to use
// the entry asserts it first.
std::unique_ptr<SecretEntry> open_ok(SecretStore& store, std::string_view account) {
  auto entry = store.open("velnor", account);
  EXPECT_TRUE(entry.has_value());
  return entry ? std::move(*entry) : nullptr;
}

TEST(MemorySecretStore, EntriesAreKeptPerServiceAndAccount) {
  MemorySecretStore store;
  auto a = open_ok(store, "db-key-a");
  ASSERT_TRUE(a);
  // Opening a missing account succeeds; its absence shows only on read or remove.
  EXPECT_EQ(a->read().error().kind, Kind::NoEntry);
  EXPECT_EQ(a->remove().error().kind, Kind::NoEntry);
  ASSERT_TRUE(a->write("one"));
  ASSERT_TRUE(a->write("two"));
  EXPECT_EQ(open_ok(store, "db-key-a")->read().value(), "two");
  EXPECT_EQ(open_ok(store, "db-key-b")->read().error().kind, Kind::NoEntry);
  EXPECT_FALSE(store.get("other", "db-key-a").has_value());
  ASSERT_TRUE(a->remove());
  EXPECT_EQ(store.size(), 0u);
  // The count is of write calls, so removing the secret does not lower it.
  EXPECT_EQ(store.writes(), 2u);
}

// Each switch fails its own operation with the given error and leaves the stored secrets alone.
TEST(MemorySecretStore, FaultsFailTheirOperationOnly) {
  using Faults = MemorySecretStore::Faults;
  const SecretError boom = SecretError::other("boom");
  struct Case {
    const char* name;
    Faults faults;
    bool open_fails, read_fails, write_fails, remove_fails;
  };
  const Case cases[] = {
      {"open", Faults{.open = SecretError::unavailable("no bus")}, true, false, false, false},
      {"read", Faults{.read = boom}, false, true, false, false},
      {"write", Faults{.write = boom}, false, false, true, false},
      {"remove", Faults{.remove = boom}, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySecretStore store;
    store.put("velnor", "acct", "kept");
    store.set_faults(c.faults);
    auto entry = store.open("velnor", "acct");
    if (c.open_fails) {
      ASSERT_FALSE(entry);
      EXPECT_EQ(entry.error().kind, Kind::Unavailable);
      EXPECT_EQ(entry.error().description, "no bus");
      // There is no entry to act on once open has failed.
      continue;
    }
    ASSERT_TRUE(entry);
    auto read = (*entry)->read();
    EXPECT_EQ(!read, c.read_fails);
    if (read) EXPECT_EQ(*read, "kept");
    else EXPECT_EQ(read.error().description, "boom");
    EXPECT_EQ(!(*entry)->write("new"), c.write_fails);
    // The write and remove below run in every remaining case, so a read fault must still let "new"
    // replace "kept".
    EXPECT_EQ(store.get("velnor", "acct"), c.write_fails ? "kept" : "new");
    EXPECT_EQ(!(*entry)->remove(), c.remove_fails);
    EXPECT_EQ(store.get("velnor", "acct").has_value(), c.remove_fails);
  }
}

TEST(MemorySecretStore, DroppedWritesReportSuccessButStoreNothing) {
  MemorySecretStore store;
  store.put("velnor", "acct", "old");
  store.set_faults({.drop_writes = true});
  auto entry = open_ok(store, "acct");
  ASSERT_TRUE(entry);
  ASSERT_TRUE(entry->write("new"));
  // A dropped write is counted although nothing is stored, while the seeding put is not counted.
  EXPECT_EQ(store.writes(), 1u);
  EXPECT_EQ(open_ok(store, "acct")->read().value(), "old");
  store.set_faults({});
  ASSERT_TRUE(entry->write("new"));
  EXPECT_EQ(open_ok(store, "acct")->read().value(), "new");
}

}  // namespace
}  // namespace velnor::platform
