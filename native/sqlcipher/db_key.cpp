#include "native/sqlcipher/db_key.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/text.h"
#include "core/keys/blob_sealing.h"
#include "core/keys/recovery.h"
#include "crypto/base64.h"
#include "crypto/random.h"
#include "crypto/secret.h"
#include "crypto/sha256.h"
#include "json/value.h"
#include "native/sqlcipher/key_lock.h"
#include "native/sqlcipher/recovery_code.h"
#include "native/sqlcipher/whole_file.h"

namespace velnor::native {
namespace {

using platform::SecretEntry;
using platform::SecretError;

constexpr std::size_t kDbKeyBytes = 32;
constexpr std::size_t kRecoveryCodeDigits = 64;
/// The digits of a data folder's path hash in its accounts' scope: 64 bits, which no two folders of one
/// user meet by chance.
constexpr std::size_t kScopeDigits = 16;

CoreResult<std::unique_ptr<SecretEntry>> open_entry(KeySources& src, std::string_view account_id) {
  auto entry = src.store.open(kKeychainService, key_account(src, account_id));
  if (!entry) return unexpected(CoreError::storage(std::string(kKeychainUnavailable) + entry.error().description));
  return std::move(*entry);
}

bool key_path_exists(const std::filesystem::path& p) {
  std::error_code ec;
  (void)std::filesystem::symlink_status(p, ec);
  return !ec;
}

/// The sidecar as text, none when it is missing, unreadable or not UTF-8.
std::optional<std::string> read_sidecar_text(const std::filesystem::path& sidecar) {
  auto bytes = read_whole_file(sidecar);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  crypto::secure_wipe(*bytes);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

/// The phrase form is a JSON document whose top level holds "salt"; everything else is the code form.
bool is_phrase_form(std::string_view bytes) {
  auto v = json::parse(bytes);
  return v && v->is_object() && v->find("salt") != nullptr;
}

/// Writes `key` into a fresh entry and reads it back through another; `lost` is the text of a store that
/// accepted the write but does not give the key back, `replaced` (when given) that of one that gives back
/// another key.
CoreResult<void> write_and_verify(KeySources& src, std::string_view account_id, std::string_view key,
                                  const char* lost, const char* replaced = nullptr) {
  {
    auto entry = open_entry(src, account_id);
    if (!entry) return unexpected(std::move(entry).error());
    auto w = (*entry)->write(key);
    if (!w) return unexpected(CoreError::storage("keychain write failed: " + w.error().description));
  }
  auto again = src.store.open(kKeychainService, key_account(src, account_id));
  if (!again) return unexpected(CoreError::storage(lost));
  auto back = (*again)->read();
  const bool same = back && *back == key;
  const bool other = back && !same && !back->empty();
  if (back) crypto::wipe_string(*back);
  if (other && replaced != nullptr) return unexpected(CoreError::storage(replaced));
  if (!same) return unexpected(CoreError::storage(lost));
  return {};
}

constexpr const char* kRecoveredNotPersistedEnv =
    "recovered the DB key but the keychain did not persist it — set                      VELNOR_DB_KEY for "
    "development, or fix the platform secret store";
constexpr const char* kRecoveredNotPersisted =
    "recovered the DB key but the keychain did not persist it — fix the platform secret store";
constexpr const char* kStoreNotPersisted =
    "the keychain did not persist the DB key — set VELNOR_DB_KEY for development, or fix the platform secret store";
constexpr const char* kCreateNotPersisted =
    "keychain did not persist the DB key (no usable platform secret store?) — refusing to create a database that "
    "could never be reopened. Set VELNOR_DB_KEY for development.";
// The store works, but gave back another key than the one just written: another program wrote this
// profile's key at the same moment (one that does not take the profile folder's key lock).
constexpr const char* kCreateRaced =
    "another program stored a different DB key for this profile at the same moment — no database was created "
    "with either; open the profile again to take the one now stored";

CoreResult<std::vector<std::uint8_t>> read_sidecar_bytes(const std::filesystem::path& sidecar) {
  auto bytes = read_whole_file(sidecar);
  if (!bytes) return unexpected(CoreError::storage(std::move(bytes).error()));
  return std::move(*bytes);
}

std::string_view bytes_as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<SecretString> take_secret_env(const char* name) {
  std::optional<SecretString> value;
  if (char* v = std::getenv(name); v != nullptr) {
    const std::string_view text(v);
    if (!text.empty() && is_valid_utf8(text)) value.emplace(text);
    // unsetenv drops the variable from the list but leaves its text where it was: in the process's first
    // environment block, readable through /proc/<pid>/environ for as long as the process runs.
    crypto::secure_wipe(v, text.size());
  }
  ::unsetenv(name);
  return value;
}

namespace {

/// `dir` as one folder has one name: absolute, its links resolved as far as it exists, without "." and
/// ".." steps or a trailing separator.
std::filesystem::path folder_name(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(dir, ec);
  if (ec) p = dir;
  if (auto resolved = std::filesystem::weakly_canonical(p, ec); !ec) p = std::move(resolved);
  p = p.lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

}  // namespace

std::string key_account_scope(const std::filesystem::path& data_dir, const std::filesystem::path& default_dir) {
  const std::filesystem::path folder = folder_name(data_dir);
  if (!default_dir.empty() && folder == folder_name(default_dir)) return {};
  const auto digest = crypto::sha256(crypto::as_bytes(folder.native()));
  std::string hex = hex_lower(digest);
  hex.resize(kScopeDigits);
  return "@" + hex;
}

std::string key_account(const KeySources& src, std::string_view account_id) {
  std::string a(kKeychainAccountPrefix);
  a += account_id;
  a += src.account_scope;
  return a;
}

KeyEnvironment KeyEnvironment::from_process() {
  KeyEnvironment env;
  env.db_key = take_secret_env("VELNOR_DB_KEY");
  env.recovery_code = take_secret_env("VELNOR_RECOVERY_CODE");
  return env;
}

bool names_missing_key(std::string_view error_text) {
  return error_text.find(kMissingKeyWords) != std::string_view::npos;
}

CoreResult<SecretString> decode_recovery_code(std::string_view code) {
  std::string digits = normalize_hex_code(code);
  if (digits.size() != kRecoveryCodeDigits) {
    crypto::wipe_string(digits);
    return unexpected(CoreError::storage("recovery code must contain 64 hex characters"));
  }
  auto bytes = hex_to_bytes(digits, kRecoveryCodeDigits / 2);
  crypto::wipe_string(digits);
  SecretString b64 = into_secret(crypto::base64_encode(bytes));
  crypto::secure_wipe(bytes);
  return b64;
}

CoreResult<SecretString> unwrap_key_with_code(std::string_view code, std::string_view json_bytes) {
  auto wrap_key = decode_recovery_code(code);
  if (!wrap_key) return unexpected(std::move(wrap_key).error());
  auto v = json::parse(json_bytes);
  if (!v) return unexpected(CoreError::storage("recovery sidecar is not JSON"));
  const json::Value* nonce = v->find("nonce");
  if (nonce == nullptr || !nonce->is_string()) return unexpected(CoreError::storage("sidecar: no nonce"));
  const json::Value* ct = v->find("ct");
  if (ct == nullptr || !ct->is_string()) return unexpected(CoreError::storage("sidecar: no ct"));
  auto sealed = crypto::base64_decode(ct->as_string());
  if (!sealed) return unexpected(CoreError::storage("sidecar: bad ct encoding"));
  auto opened = open_blob_secret(*wrap_key, nonce->as_string(), *sealed);
  crypto::wipe_string(*wrap_key);
  if (!opened) return unexpected(std::move(opened).error());
  SecretString key(opened->begin(), opened->end());
  if (!is_valid_utf8(key)) {
    crypto::wipe_string(key);
    return unexpected(CoreError::storage("sidecar: unwrapped key is not utf8"));
  }
  return key;
}

CoreResult<SecretString> unwrap_sidecar_key(std::string_view secret, std::string_view sidecar_bytes) {
  if (!is_phrase_form(sidecar_bytes)) return unwrap_key_with_code(secret, sidecar_bytes);
  auto opened = open_recovery_sidecar(trim(secret), sidecar_bytes);
  if (!opened) return unexpected(std::move(opened).error());
  SecretString key(opened->begin(), opened->end());
  if (!is_valid_utf8(key)) {
    crypto::wipe_string(key);
    return unexpected(CoreError::storage("recovered key is not utf8"));
  }
  return key;
}

CoreResult<SecretString> write_recovery_sidecar(std::string_view key, const std::filesystem::path& sidecar) {
  auto generated = generate_recovery_phrase();
  if (!generated) return unexpected(std::move(generated).error());
  SecretString phrase = std::move(*generated);
  auto sealed = seal_recovery_sidecar(phrase, crypto::as_bytes(key));
  if (!sealed) {
    crypto::wipe_string(phrase);
    return unexpected(std::move(sealed).error());
  }
  auto w = write_private_file(sidecar, crypto::as_bytes(*sealed));
  if (!w) {
    crypto::wipe_string(phrase);
    return unexpected(CoreError::storage("cannot write recovery sidecar: " + w.error()));
  }
  return phrase;
}

CoreResult<void> store_db_key(KeySources& src, std::string_view account_id, std::string_view key) {
  return write_and_verify(src, account_id, key, kStoreNotPersisted);
}

CoreResult<SecretString> create_db_key(KeySources& src, std::string_view profile_id) {
  if (src.env.db_key) return *src.env.db_key;
  {
    auto entry = open_entry(src, profile_id);
    if (!entry) return unexpected(std::move(entry).error());
    auto existing = (*entry)->read();
    if (existing) return std::move(*existing);
    if (existing.error().kind != SecretError::Kind::NoEntry) {
      return unexpected(CoreError::storage("keychain error: " + existing.error().description +
                                           " — set VELNOR_DB_KEY only for development"));
    }
  }
  std::array<std::uint8_t, kDbKeyBytes> raw{};
  if (!crypto::random_bytes(raw)) return unexpected(CoreError::storage("rng: secure random source failed"));
  SecretString key = into_secret(hex_lower(raw));
  crypto::secure_wipe(raw);
  auto stored = write_and_verify(src, profile_id, key, kCreateNotPersisted, kCreateRaced);
  if (!stored) {
    crypto::wipe_string(key);
    return unexpected(std::move(stored).error());
  }
  return key;
}

namespace {

/// The key `secret` (a phrase or a code) unwraps from the sidecar, stored in the entry once `fits` (when
/// given) accepts it; `lost` is the text of a store that does not give it back.
CoreResult<SecretString> recover_from_sidecar(KeySources& src, std::string_view profile_id,
                                              const std::filesystem::path& sidecar, std::string_view secret,
                                              const KeyFit& fits, const char* lost) {
  auto bytes = read_sidecar_bytes(sidecar);
  if (!bytes) return unexpected(std::move(bytes).error());
  auto key = unwrap_sidecar_key(secret, bytes_as_text(*bytes));
  if (!key) return unexpected(std::move(key).error());
  if (fits) {
    if (auto fit = fits(*key); !fit) {
      crypto::wipe_string(*key);
      return unexpected(std::move(fit).error());
    }
  }
  if (auto stored = write_and_verify(src, profile_id, *key, lost); !stored) {
    crypto::wipe_string(*key);
    return unexpected(std::move(stored).error());
  }
  return std::move(*key);
}

/// For a data folder whose accounts have a scope: the key of the plain account "db-key-<profile id>", where
/// every profile kept its key before data folders had accounts of their own, when the profile has a
/// database (the sidecar's, velnor.db beside velnor.db.rk) that the key may open.
std::optional<SecretString> plain_account_key(KeySources& src, std::string_view profile_id,
                                              const std::filesystem::path& sidecar) {
  if (src.account_scope.empty() || !key_path_exists(sidecar.parent_path() / sidecar.stem())) return std::nullopt;
  auto entry = src.store.open(kKeychainService, std::string(kKeychainAccountPrefix) + std::string(profile_id));
  if (!entry) return std::nullopt;
  auto key = (*entry)->read();
  if (!key) return std::nullopt;
  return std::move(*key);
}

/// load_db_key's steps after the override, under the folder's key lock.
CoreResult<LoadedDbKey> load_db_key_locked(KeySources& src, std::string_view profile_id,
                                           const std::filesystem::path& sidecar, const KeyFit& fits) {
  auto entry = open_entry(src, profile_id);
  if (!entry) return unexpected(std::move(entry).error());
  auto stored = (*entry)->read();
  entry->reset();

  // A profile of this folder that kept its key under the plain account takes it along to the folder's
  // own account, once the key is seen to open its database; the plain entry stays, for any other folder
  // that took the same key.
  if (!stored && stored.error().kind == SecretError::Kind::NoEntry && fits) {
    if (auto plain = plain_account_key(src, profile_id, sidecar); plain && fits(*plain)) {
      if (auto moved = write_and_verify(src, profile_id, *plain, kStoreNotPersisted); !moved) {
        crypto::wipe_string(*plain);
        return unexpected(std::move(moved).error());
      }
      stored = std::move(*plain);
    }
  }

  if (stored) {
    SecretString key = std::move(*stored);
    auto text = read_sidecar_text(sidecar);
    if (text && is_phrase_form(*text)) return LoadedDbKey{std::move(key), std::nullopt};
    // A key that does not open the database keeps its hands off the sidecar, which may hold the one that
    // does, and gets no phrase that would open nothing: the open fails next and says why.
    if (fits && !fits(key)) return LoadedDbKey{std::move(key), std::nullopt};
    auto phrase = write_recovery_sidecar(key, sidecar);
    if (!phrase) {
      crypto::wipe_string(key);
      return unexpected(std::move(phrase).error());
    }
    return LoadedDbKey{std::move(key), std::move(*phrase)};
  }

  if (stored.error().kind == SecretError::Kind::NoEntry && key_path_exists(sidecar)) {
    if (!src.env.recovery_code) {
      return unexpected(CoreError::storage(
          std::string(kMissingKeyWords) + " (" + sidecar.string() +
          "). Enter your recovery phrase in the app to restore access (or relaunch with "
          "VELNOR_RECOVERY_CODE=<your recovery phrase>)."));
    }
    auto key = recover_from_sidecar(src, profile_id, sidecar, *src.env.recovery_code, fits, kRecoveredNotPersistedEnv);
    if (!key) return unexpected(std::move(key).error());
    return LoadedDbKey{std::move(*key), std::nullopt};
  }

  // A store that cannot be reached (or did not answer in time) would only keep create_db_key waiting as
  // long again for the same answer.
  if (stored.error().kind == SecretError::Kind::Unavailable)
    return unexpected(CoreError::storage(std::string(kKeychainUnavailable) + stored.error().description));
  auto key = create_db_key(src, profile_id);
  if (!key) return unexpected(std::move(key).error());
  auto phrase = write_recovery_sidecar(*key, sidecar);
  if (!phrase) return unexpected(std::move(phrase).error());
  return LoadedDbKey{std::move(*key), std::move(*phrase)};
}

}  // namespace

CoreResult<LoadedDbKey> load_db_key(KeySources& src, std::string_view profile_id,
                                    const std::filesystem::path& sidecar, const KeyFit& fits) {
  if (src.env.db_key) return LoadedDbKey{*src.env.db_key, std::nullopt};
  // One program at a time reads, makes and seals the profile's key: a second one that opens the profile
  // meanwhile waits, then finds the key and the sidecar the first one made.
  auto lock = ProfileKeyLock::take(sidecar.parent_path(), [&src] { return src.store.cancelled(); });
  if (!lock) return unexpected(std::move(lock).error());
  return load_db_key_locked(src, profile_id, sidecar, fits);
}

CoreResult<void> recover_db_key_with_phrase(KeySources& src, std::string_view profile_id,
                                            const std::filesystem::path& sidecar, std::string_view phrase,
                                            const KeyFit& fits) {
  auto key = recover_from_sidecar(src, profile_id, sidecar, phrase, fits, kRecoveredNotPersisted);
  if (!key) return unexpected(std::move(key).error());
  crypto::wipe_string(*key);
  return {};
}

CoreResult<std::optional<SecretString>> recover_db_key_from_environment(KeySources& src, std::string_view profile_id,
                                                                       const std::filesystem::path& sidecar,
                                                                       const KeyFit& fits) {
  if (!src.env.recovery_code || !key_path_exists(sidecar)) return std::optional<SecretString>();
  auto key = recover_from_sidecar(src, profile_id, sidecar, *src.env.recovery_code, fits, kRecoveredNotPersistedEnv);
  if (!key) return unexpected(std::move(key).error());
  return std::optional<SecretString>(std::move(*key));
}

KeyProbe probe_db_key_state(KeySources& src, std::string_view profile_id, const std::filesystem::path& sidecar) {
  if (src.env.db_key || src.env.recovery_code) return {};
  if (!key_path_exists(sidecar)) return {};
  auto entry = src.store.open(kKeychainService, key_account(src, profile_id));
  if (!entry) return KeyProbe{false, entry.error().description};
  auto stored = (*entry)->read();
  if (stored) {
    crypto::wipe_string(*stored);
    return {};
  }
  if (stored.error().kind == SecretError::Kind::Unavailable) return KeyProbe{false, stored.error().description};
  // A key left under the plain account may be this profile's: loading the key looks at it.
  if (auto plain = plain_account_key(src, profile_id, sidecar)) {
    crypto::wipe_string(*plain);
    return {};
  }
  return KeyProbe{stored.error().kind == SecretError::Kind::NoEntry, std::nullopt};
}

bool probe_db_key(KeySources& src, std::string_view profile_id, const std::filesystem::path& sidecar) {
  return probe_db_key_state(src, profile_id, sidecar).locked;
}

CoreResult<SecretString> rotate_recovery_sidecar(KeySources& src, std::string_view profile_id,
                                                  const std::filesystem::path& sidecar) {
  auto entry = open_entry(src, profile_id);
  if (!entry) return unexpected(std::move(entry).error());
  auto key = (*entry)->read();
  if (!key) return unexpected(CoreError::storage("cannot read db key: " + key.error().description));
  auto phrase = write_recovery_sidecar(*key, sidecar);
  crypto::wipe_string(*key);
  return phrase;
}

CoreResult<void> revoke_recovery_sidecar(const std::filesystem::path& sidecar) {
  std::error_code ec;
  std::filesystem::remove(sidecar, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    return unexpected(CoreError::storage("cannot revoke recovery sidecar: " + ec.message()));
  }
  return {};
}

CoreResult<void> delete_db_key(KeySources& src, std::string_view account_id) {
  auto entry = open_entry(src, account_id);
  if (!entry) return unexpected(std::move(entry).error());
  auto removed = (*entry)->remove();
  if (!removed && removed.error().kind != SecretError::Kind::NoEntry) {
    return unexpected(CoreError::storage("keychain delete failed: " + removed.error().description));
  }
  return {};
}

}  // namespace velnor::native
