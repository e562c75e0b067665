#include "native/sqlcipher/db_key.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "core/keys/blob_sealing.h"
#include "crypto/base64.h"
#include "crypto/secret.h"
#include "native/tests/store_test_support.h"
#include "platform/secret_store/memory_secret_store.h"

namespace velnor::native {
namespace {

using platform::MemorySecretStore;
using platform::SecretError;
using testing::file_bytes;
using testing::TempDir;
using testing::write_file_bytes;

constexpr const char* kProfile = "alice";
constexpr const char* kAccount = "db-key-alice";
// 64 hex digits and the same code as a user might type it.
constexpr const char* kCode = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

/// A code-form sidecar: `key` sealed under the 32 bytes of kCode.
std::string code_form_sidecar(std::string_view key) {
  auto wrap = decode_recovery_code(kCode);
  EXPECT_TRUE(wrap.has_value());
  auto sealed = wrap_secret(*wrap, crypto::as_bytes(key));
  EXPECT_TRUE(sealed.has_value());
  return R"({"nonce":")" + sealed->nonce + R"(","ct":")" + crypto::base64_encode(sealed->sealed) + R"("})";
}

std::string plain(std::string_view secret) { return std::string(secret); }

bool is_phrase_form_file(const std::filesystem::path& p) { return file_bytes(p).find("\"salt\"") != std::string::npos; }

class DbKeyTest : public ::testing::Test {
 protected:
  std::string error_of(const CoreError& e) { return core_error_text(e); }

  TempDir dir;
  std::filesystem::path sidecar = dir.path() / "velnor.db.rk";
  MemorySecretStore store;
  KeySources src{store, {}};
};

// Once read, the secrets leave the environment, so that no child process inherits them; empty and
// non-UTF-8 values count as absent and go too.
TEST_F(DbKeyTest, EnvironmentCountsOnlyNonEmptyValuesAndIsClearedOnceRead) {
  ::setenv("VELNOR_DB_KEY", "", 1);
  ::setenv("VELNOR_RECOVERY_CODE", "some phrase", 1);
  auto env = KeyEnvironment::from_process();
  EXPECT_FALSE(env.db_key.has_value());
  EXPECT_EQ(env.recovery_code, "some phrase");
  EXPECT_EQ(std::getenv("VELNOR_DB_KEY"), nullptr);
  EXPECT_EQ(std::getenv("VELNOR_RECOVERY_CODE"), nullptr);
  EXPECT_FALSE(KeyEnvironment::from_process().recovery_code.has_value());

  ::setenv("VELNOR_BACKUP_CODE", "\xff\xfe", 1);
  EXPECT_FALSE(take_secret_env("VELNOR_BACKUP_CODE").has_value());
  EXPECT_EQ(std::getenv("VELNOR_BACKUP_CODE"), nullptr);
  ::setenv("VELNOR_BACKUP_CODE", "0011-2233", 1);
  EXPECT_EQ(take_secret_env("VELNOR_BACKUP_CODE"), "0011-2233");
  EXPECT_EQ(std::getenv("VELNOR_BACKUP_CODE"), nullptr);
}

// What a process was started with stays in its first environment block, which other processes of the
// user read through /proc/<pid>/environ, unless it is wiped there: the death test's child is started with
// the variable in that block.
TEST(TakeSecretEnv, TheValueDoesNotStayInTheProcesssFirstEnvironmentBlock) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child is the program started again, from its start
  constexpr const char* kSecret = "a-secret-of-the-start-environment";
  // Not overwritten: the child runs this body again, and a new value would leave the first block as it was.
  ::setenv("VELNOR_TEST_START_SECRET", kSecret, 0);
  EXPECT_EXIT(
      {
        const auto environ_text = [] {
          std::ifstream in("/proc/self/environ", std::ios::binary);
          return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const bool started_with_it = environ_text().find(kSecret) != std::string::npos;
        const bool taken = take_secret_env("VELNOR_TEST_START_SECRET") == kSecret;
        const bool left = environ_text().find(kSecret) != std::string::npos;
        std::exit(started_with_it && taken && !left ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv("VELNOR_TEST_START_SECRET");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(DbKeyTest, OverrideWinsOverTheStoreAndStoresNothing) {
  store.put("velnor", kAccount, "stored-key");
  src.env.db_key = "dev key";
  auto loaded = load_db_key(src, kProfile, sidecar);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->key, "dev key");
  EXPECT_FALSE(loaded->recovery_phrase.has_value());
  EXPECT_EQ(create_db_key(src, kProfile).value(), "dev key");
  EXPECT_FALSE(probe_db_key(src, kProfile, sidecar));
  EXPECT_EQ(store.writes(), 0u);
  EXPECT_FALSE(std::filesystem::exists(sidecar));
}

// New profile, later start, lost sidecar, lost entry, recovery through the environment and through the
// phrase: the rows of the key state table in the order a profile lives through them.
TEST_F(DbKeyTest, KeyLifecycleThroughEntryAndPhraseSidecar) {
  auto first = load_db_key(src, kProfile, sidecar);
  ASSERT_TRUE(first.has_value()) << error_of(first.error());
  EXPECT_TRUE(std::regex_match(first->key, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(store.get("velnor", kAccount), plain(first->key));
  ASSERT_TRUE(first->recovery_phrase.has_value());
  EXPECT_TRUE(is_phrase_form_file(sidecar));
  EXPECT_EQ(std::filesystem::status(sidecar).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const SecretString phrase = *first->recovery_phrase;

  auto later = load_db_key(src, kProfile, sidecar);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->key, first->key);
  EXPECT_FALSE(later->recovery_phrase.has_value());
  EXPECT_FALSE(probe_db_key(src, kProfile, sidecar));

  // Entry lost, sidecar kept: locked.
  store.erase("velnor", kAccount);
  EXPECT_TRUE(probe_db_key(src, kProfile, sidecar));
  auto locked = load_db_key(src, kProfile, sidecar);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(error_of(locked.error()),
            "storage error: the DB key is missing from the OS keychain, but a recovery sidecar exists (" +
                sidecar.string() +
                "). Enter your recovery phrase in the app to restore access (or relaunch with "
                "VELNOR_RECOVERY_CODE=<your recovery phrase>).");

  // A wrong phrase writes nothing; the phrase itself never shows in the error.
  auto wrong = recover_db_key_with_phrase(src, kProfile, sidecar, "abandon abandon abandon");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(error_of(wrong.error()), "crypto error: blob decryption failed (wrong key or tampered ciphertext)");
  EXPECT_EQ(store.size(), 0u);

  // The phrase with blanks around it, through the environment.
  src.env.recovery_code = "  " + phrase + "\n";
  EXPECT_FALSE(probe_db_key(src, kProfile, sidecar));
  auto recovered = load_db_key(src, kProfile, sidecar);
  ASSERT_TRUE(recovered.has_value()) << error_of(recovered.error());
  EXPECT_EQ(recovered->key, first->key);
  EXPECT_FALSE(recovered->recovery_phrase.has_value());
  EXPECT_EQ(store.get("velnor", kAccount), plain(first->key));
  src.env.recovery_code.reset();

  // Sidecar lost: same key, new sidecar, new phrase.
  std::filesystem::remove(sidecar);
  auto resealed = load_db_key(src, kProfile, sidecar);
  ASSERT_TRUE(resealed.has_value());
  EXPECT_EQ(resealed->key, first->key);
  ASSERT_TRUE(resealed->recovery_phrase.has_value());
  EXPECT_NE(*resealed->recovery_phrase, phrase);
  EXPECT_TRUE(is_phrase_form_file(sidecar));

  // The in-app recovery with the new phrase.
  store.erase("velnor", kAccount);
  ASSERT_TRUE(recover_db_key_with_phrase(src, kProfile, sidecar, *resealed->recovery_phrase).has_value());
  EXPECT_EQ(store.get("velnor", kAccount), plain(first->key));
}

TEST_F(DbKeyTest, CodeFormSidecarOpensWithAnySpellingOfItsCode) {
  const std::string sidecar_text = code_form_sidecar("the-key");
  struct Case {
    std::string code;
    std::string error;  // empty: opens
  };
  const std::string upper = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
  const Case cases[] = {
      {kCode, ""},
      {upper, ""},
      {"00112233-44556677-8899aabb-ccddeeff-00112233-44556677-8899aabb-ccddeeff", ""},
      {" 0011 2233 4455 6677 8899 aabb ccdd eeff 0011 2233 4455 6677 8899 aabb ccdd eeff\n", ""},
      {std::string(kCode).substr(1), "storage error: recovery code must contain 64 hex characters"},
      {std::string(kCode) + "0", "storage error: recovery code must contain 64 hex characters"},
      {"f" + std::string(kCode).substr(1), "crypto error: blob decryption failed (wrong key or tampered ciphertext)"},
  };
  for (const Case& c : cases) {
    auto key = unwrap_sidecar_key(c.code, sidecar_text);
    if (c.error.empty()) {
      ASSERT_TRUE(key.has_value()) << c.code << ": " << error_of(key.error());
      EXPECT_EQ(*key, "the-key");
    } else {
      ASSERT_FALSE(key.has_value()) << c.code;
      const std::string text = error_of(key.error());
      EXPECT_EQ(text, c.error);
      EXPECT_EQ(text.find(c.code), std::string::npos);
    }
  }
}

TEST_F(DbKeyTest, CodeFormSidecarErrorsInOrder) {
  const std::string good = code_form_sidecar("k");
  struct Case {
    std::string json;
    std::string error;
  };
  const Case cases[] = {
      {"{\"nonce\":", "storage error: recovery sidecar is not JSON"},
      {R"({"ct":"AAAA"})", "storage error: sidecar: no nonce"},
      {R"({"nonce":1,"ct":"AAAA"})", "storage error: sidecar: no nonce"},
      {R"({"nonce":"AAAAAAAAAAAAAAAA"})", "storage error: sidecar: no ct"},
      {R"({"nonce":"AAAAAAAAAAAAAAAA","ct":"***"})", "storage error: sidecar: bad ct encoding"},
      {R"({"nonce":"AAAAAAAAAAAAAAAA","ct":"AAAA"})",
       "crypto error: blob decryption failed (wrong key or tampered ciphertext)"},
  };
  for (const Case& c : cases) {
    auto key = unwrap_key_with_code(kCode, c.json);
    ASSERT_FALSE(key.has_value()) << c.json;
    EXPECT_EQ(error_of(key.error()), c.error) << c.json;
  }
  // A bad code is reported before the JSON is looked at.
  EXPECT_EQ(error_of(unwrap_key_with_code("12", "not json").error()),
            "storage error: recovery code must contain 64 hex characters");
  EXPECT_EQ(unwrap_key_with_code(kCode, good).value(), "k");
}

TEST_F(DbKeyTest, StoredKeyWithCodeFormSidecarGetsAPhraseSidecar) {
  store.put("velnor", kAccount, "stored-key");
  write_file_bytes(sidecar, code_form_sidecar("stored-key"));
  auto loaded = load_db_key(src, kProfile, sidecar);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->key, "stored-key");
  EXPECT_TRUE(loaded->recovery_phrase.has_value());
  EXPECT_TRUE(is_phrase_form_file(sidecar));
}

TEST_F(DbKeyTest, RecoveryCodeFromTheEnvironmentOpensACodeFormSidecar) {
  write_file_bytes(sidecar, code_form_sidecar("old-key"));
  src.env.recovery_code = kCode;
  auto loaded = load_db_key(src, kProfile, sidecar);
  ASSERT_TRUE(loaded.has_value()) << error_of(loaded.error());
  EXPECT_EQ(loaded->key, "old-key");
  EXPECT_FALSE(loaded->recovery_phrase.has_value());
  EXPECT_EQ(store.get("velnor", kAccount), "old-key");
}

// Failures of the store, each with the text the shell shows; none creates a sidecar for a key that the
// store would not give back.
TEST_F(DbKeyTest, StoreFailuresAndStoresThatForget) {
  const auto other = SecretError::other("bus said no");
  using Faults = MemorySecretStore::Faults;
  const std::string lost_create =
      "storage error: keychain did not persist the DB key (no usable platform secret store?) — refusing to "
      "create a database that could never be reopened. Set VELNOR_DB_KEY for development.";
  struct Case {
    const char* name;
    Faults faults;
    std::string error;
  };
  const Case cases[] = {
      {"unavailable", Faults{.open = SecretError::unavailable("no session bus")},
       "storage error: keychain unavailable: no session bus"},
      {"read fails", Faults{.read = other},
       "storage error: keychain error: bus said no — set VELNOR_DB_KEY only for development"},
      {"write fails", Faults{.write = other}, "storage error: keychain write failed: bus said no"},
      {"write forgotten", Faults{.drop_writes = true}, lost_create},
  };
  for (const Case& c : cases) {
    store.set_faults(c.faults);
    auto loaded = load_db_key(src, kProfile, sidecar);
    ASSERT_FALSE(loaded.has_value()) << c.name;
    EXPECT_EQ(error_of(loaded.error()), c.error) << c.name;
    EXPECT_FALSE(std::filesystem::exists(sidecar)) << c.name;
    EXPECT_FALSE(probe_db_key(src, kProfile, sidecar)) << c.name;
  }

  store.set_faults({.drop_writes = true});
  EXPECT_EQ(error_of(store_db_key(src, "alice.restore", "k").error()),
            "storage error: the keychain did not persist the DB key — set VELNOR_DB_KEY for development, or fix "
            "the platform secret store");

  write_file_bytes(sidecar, code_form_sidecar("old-key"));
  EXPECT_EQ(error_of(recover_db_key_with_phrase(src, kProfile, sidecar, kCode).error()),
            "storage error: recovered the DB key but the keychain did not persist it — fix the platform secret "
            "store");
  src.env.recovery_code = kCode;
  EXPECT_EQ(error_of(load_db_key(src, kProfile, sidecar).error()),
            "storage error: recovered the DB key but the keychain did not persist it — set                      "
            "VELNOR_DB_KEY for development, or fix the platform secret store");
}

TEST_F(DbKeyTest, CreateNeverReplacesAStoredKey) {
  store.put("velnor", kAccount, "kept");
  EXPECT_EQ(create_db_key(src, kProfile).value(), "kept");
  EXPECT_EQ(store.writes(), 0u);
}

// Two data folders of one user on one keyring: the default one keeps the plain accounts, every other one
// has accounts of its own, so that neither takes nor deletes the other's key.
TEST_F(DbKeyTest, EachDataFolderKeepsItsKeysUnderAccountsOfItsOwn) {
  namespace fs = std::filesystem;
  const fs::path standard = dir.path() / "home" / "chat.velnor.desktop";
  const fs::path other = dir.path() / "tmp" / "chat.velnor.desktop";
  for (const fs::path& data : {standard, other}) fs::create_directories(data / "profiles" / "default");
  fs::create_directory_symlink(standard, dir.path() / "link");
  for (const fs::path& same : {standard, standard / "", standard / "profiles" / "..", dir.path() / "link"})
    EXPECT_EQ(key_account_scope(same, standard), "") << same;
  const std::string scope = key_account_scope(other, standard);
  EXPECT_TRUE(std::regex_match(scope, std::regex("@[0-9a-f]{16}"))) << scope;
  EXPECT_EQ(key_account_scope(other / "", standard), scope);
  EXPECT_EQ(key_account_scope(other, {}), scope) << "without a known default every folder is scoped";
  EXPECT_NE(key_account_scope(dir.path() / "third", standard), scope);

  KeySources mine{store, {}, ""};
  KeySources theirs{store, {}, scope};
  EXPECT_EQ(key_account(theirs, "default.restore"), "db-key-default.restore" + scope);
  auto a = load_db_key(mine, "default", standard / "profiles" / "default" / "velnor.db.rk");
  auto b = load_db_key(theirs, "default", other / "profiles" / "default" / "velnor.db.rk");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->key, b->key);
  EXPECT_TRUE(b->recovery_phrase.has_value());
  EXPECT_EQ(store.get("velnor", "db-key-default"), plain(a->key));
  EXPECT_EQ(store.get("velnor", "db-key-default" + scope), plain(b->key));
  ASSERT_TRUE(delete_db_key(theirs, "default"));
  EXPECT_EQ(store.get("velnor", "db-key-default"), plain(a->key));
  EXPECT_EQ(store.size(), 1u);
}

// A profile that a data folder beside the default one made before folders had accounts of their own kept
// its key under the plain account: it takes that key along once the key opens its database, and a new
// profile of the folder never looks at the plain account.
TEST_F(DbKeyTest, AProfileMadeBeforeFoldersHadAccountsTakesItsKeyAlong) {
  const std::string scope = "@0123456789abcdef";
  KeySources scoped{store, {}, scope};
  write_file_bytes(dir.path() / "velnor.db", "its database");
  ASSERT_TRUE(write_recovery_sidecar("old-key", sidecar));
  store.put("velnor", kAccount, "old-key");
  const KeyFit opens_old = [](std::string_view key) -> CoreResult<void> {
    if (key == "old-key") return {};
    return unexpected(CoreError::storage("does not fit"));
  };
  const KeyFit opens_nothing = [](std::string_view) -> CoreResult<void> { return unexpected(CoreError::storage("no")); };
  EXPECT_FALSE(probe_db_key(scoped, kProfile, sidecar));
  auto refused = load_db_key(scoped, kProfile, sidecar, opens_nothing);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(names_missing_key(error_of(refused.error()))) << error_of(refused.error());
  EXPECT_FALSE(store.get("velnor", kAccount + scope));

  auto taken = load_db_key(scoped, kProfile, sidecar, opens_old);
  ASSERT_TRUE(taken.has_value()) << error_of(taken.error());
  EXPECT_EQ(taken->key, "old-key");
  EXPECT_FALSE(taken->recovery_phrase.has_value());
  EXPECT_EQ(store.get("velnor", kAccount + scope), "old-key");
  EXPECT_EQ(store.get("velnor", kAccount), "old-key") << "the plain entry stays, for a folder that shares it";

  std::filesystem::remove(dir.path() / "velnor.db");
  std::filesystem::remove(sidecar);
  store.erase("velnor", kAccount + scope);
  auto fresh = load_db_key(scoped, kProfile, sidecar, opens_old);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_NE(fresh->key, "old-key");
}

// Two programs opening one new profile at once make one key between them: the second waits for the
// first one's key and sidecar instead of making a key of its own, which one of the two would have lost.
TEST_F(DbKeyTest, TwoLoadsOfANewProfileAtOnceMakeOneKey) {
  KeySources second_program{store, {}};
  std::optional<CoreResult<LoadedDbKey>> a, b;
  store.hold_calls();
  std::thread first([&] { a.emplace(load_db_key(src, kProfile, sidecar)); });
  for (int i = 0; i < 1000 && store.waiting_calls() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(store.waiting_calls(), 1u);
  std::thread second([&] { b.emplace(load_db_key(second_program, kProfile, sidecar)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(store.waiting_calls(), 1u) << "the second load reached the store while the first made the key";
  store.release_calls();
  first.join();
  second.join();
  ASSERT_TRUE(*a) << error_of(a->error());
  ASSERT_TRUE(*b) << error_of(b->error());
  EXPECT_EQ((*a)->key, (*b)->key);
  EXPECT_EQ(store.writes(), 1u);
  ASSERT_TRUE((*a)->recovery_phrase.has_value());
  EXPECT_FALSE((*b)->recovery_phrase.has_value()) << "one sidecar, one phrase";
  EXPECT_EQ(unwrap_sidecar_key(*(*a)->recovery_phrase, file_bytes(sidecar)).value(), (*a)->key);
}

/// A store in which another program, one that takes no lock of ours, writes its own key for the same
/// account right after every write of ours.
class OvertakenStore final : public platform::SecretStore {
 public:
  explicit OvertakenStore(MemorySecretStore& inner) : inner_(inner) {}
  platform::SecretResult<std::unique_ptr<platform::SecretEntry>> open(std::string_view service,
                                                                     std::string_view account) override {
    auto entry = inner_.open(service, account);
    if (!entry) return unexpected(std::move(entry).error());
    return std::unique_ptr<platform::SecretEntry>(
        new Entry(std::move(*entry), inner_, std::string(service), std::string(account)));
  }

 private:
  class Entry final : public platform::SecretEntry {
   public:
    Entry(std::unique_ptr<platform::SecretEntry> e, MemorySecretStore& s, std::string service, std::string account)
        : entry_(std::move(e)), store_(s), service_(std::move(service)), account_(std::move(account)) {}
    platform::SecretResult<SecretString> read() override { return entry_->read(); }
    platform::SecretResult<void> write(std::string_view secret) override {
      auto w = entry_->write(secret);
      store_.put(service_, account_, "their-key");
      return w;
    }
    platform::SecretResult<void> remove() override { return entry_->remove(); }

   private:
    std::unique_ptr<platform::SecretEntry> entry_;
    MemorySecretStore& store_;
    std::string service_, account_;
  };
  MemorySecretStore& inner_;
};

TEST_F(DbKeyTest, AKeyAnotherProgramWroteMeanwhileFailsWithWhatHappened) {
  OvertakenStore overtaken(store);
  KeySources raced{overtaken, {}};
  auto loaded = load_db_key(raced, kProfile, sidecar);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(error_of(loaded.error()),
            "storage error: another program stored a different DB key for this profile at the same moment — no "
            "database was created with either; open the profile again to take the one now stored");
  EXPECT_FALSE(std::filesystem::exists(sidecar));
  auto again = load_db_key(src, kProfile, sidecar);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->key, "their-key");
}

// A stored key that does not open the database (the check `fits` says so): the sidecar, which may hold
// the key that does, is left as it is, and the recovery variable or the phrase stores its key in place
// of the wrong one once that key fits.
TEST_F(DbKeyTest, AStoredKeyThatDoesNotFitGivesWayToTheSidecarsKey) {
  write_file_bytes(sidecar, code_form_sidecar("right-key"));
  const std::string sealed = file_bytes(sidecar);
  store.put("velnor", kAccount, "wrong-key");
  const KeyFit fits = [](std::string_view key) -> CoreResult<void> {
    if (key == "right-key") return {};
    return unexpected(CoreError::storage("does not fit"));
  };
  auto loaded = load_db_key(src, kProfile, sidecar, fits);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->key, "wrong-key");
  EXPECT_FALSE(loaded->recovery_phrase.has_value()) << "no phrase for a key that opens nothing";
  EXPECT_EQ(file_bytes(sidecar), sealed);

  EXPECT_EQ(recover_db_key_from_environment(src, kProfile, sidecar, fits).value(), std::nullopt);
  src.env.recovery_code = kCode;
  auto from_env = recover_db_key_from_environment(src, kProfile, sidecar, fits);
  ASSERT_TRUE(from_env.has_value()) << error_of(from_env.error());
  EXPECT_EQ(*from_env, "right-key");
  EXPECT_EQ(store.get("velnor", kAccount), "right-key");
  src.env.recovery_code.reset();

  store.put("velnor", kAccount, "wrong-key");
  const KeyFit nothing_fits = [](std::string_view) -> CoreResult<void> { return unexpected(CoreError::storage("no")); };
  EXPECT_EQ(error_of(recover_db_key_with_phrase(src, kProfile, sidecar, kCode, nothing_fits).error()), "storage error: no");
  EXPECT_EQ(store.get("velnor", kAccount), "wrong-key");
  ASSERT_TRUE(recover_db_key_with_phrase(src, kProfile, sidecar, kCode, fits).has_value());
  EXPECT_EQ(store.get("velnor", kAccount), "right-key");
}

// The sidecar is replaced whole: a process killed while writing the new one (here by the file size limit,
// mid-write) leaves the old file as it was, and a link in its place is replaced rather than followed.
TEST_F(DbKeyTest, SidecarRotationNeverLeavesATornFile) {
  store.put("velnor", kAccount, std::string(4096, 'k'));
  ASSERT_TRUE(rotate_recovery_sidecar(src, kProfile, sidecar).has_value());
  const std::string old = file_bytes(sidecar);
  ASSERT_GT(old.size(), 4096u);
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
  EXPECT_EXIT(
      {
        rlimit small{};
        small.rlim_cur = small.rlim_max = 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        (void)rotate_recovery_sidecar(src, kProfile, sidecar);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(file_bytes(sidecar), old);

  auto rotated = rotate_recovery_sidecar(src, kProfile, sidecar);
  ASSERT_TRUE(rotated.has_value());
  EXPECT_NE(file_bytes(sidecar), old);
  EXPECT_EQ(plain(unwrap_sidecar_key(*rotated, file_bytes(sidecar)).value()), std::string(4096, 'k'));

  const auto elsewhere = dir.path() / "elsewhere";
  write_file_bytes(elsewhere, "not yours");
  std::filesystem::remove(sidecar);
  std::filesystem::create_symlink(elsewhere, sidecar);
  const mode_t before = ::umask(0);
  ASSERT_TRUE(rotate_recovery_sidecar(src, kProfile, sidecar).has_value());
  ::umask(before);
  EXPECT_EQ(file_bytes(elsewhere), "not yours");
  EXPECT_FALSE(std::filesystem::is_symlink(sidecar));
  EXPECT_EQ(std::filesystem::status(sidecar).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(DbKeyTest, RevokeRotateAndDelete) {
  EXPECT_TRUE(revoke_recovery_sidecar(sidecar).has_value());
  EXPECT_TRUE(delete_db_key(src, kProfile).has_value());
  EXPECT_EQ(error_of(rotate_recovery_sidecar(src, kProfile, sidecar).error()),
            "storage error: cannot read db key: no entry");

  store.put("velnor", kAccount, "k");
  store.set_faults({.remove = SecretError::other("locked")});
  EXPECT_EQ(error_of(delete_db_key(src, kProfile).error()), "storage error: keychain delete failed: locked");
  store.set_faults({});
  ASSERT_TRUE(delete_db_key(src, kProfile).has_value());
  EXPECT_FALSE(store.get("velnor", kAccount).has_value());

  write_file_bytes(sidecar, "x");
  ASSERT_TRUE(revoke_recovery_sidecar(sidecar).has_value());
  EXPECT_FALSE(std::filesystem::exists(sidecar));
}

}  // namespace
}  // namespace velnor::native
