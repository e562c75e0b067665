#pragma once
// The database key of a profile: where it comes from, how it is made and kept, and how it is regained
// through the recovery sidecar (velnor.db.rk) beside the database.
//
// Sources, in order: the development override VELNOR_DB_KEY; the credential store entry (service "velnor",
// account "db-key-<profile id>" and the data folder's scope, key_account_scope); the sidecar, which holds
// the key sealed under the recovery phrase (or, in its older code form, under a 32-byte recovery code); a
// new random key for a new profile.
//
// Every write into the credential store is followed by a read through a freshly opened entry and a
// comparison, so that a store that forgets what it was given is treated as no store at all. No error text
// holds a key, a phrase or a code, and every key, phrase and code handed out lives in wiped memory
// (SecretString). Loading a key runs under the profile folder's key lock (key_lock.h), so that two
// programs opening one profile at once never make two keys for it; the store and the file system are the
// only other shared state.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/core_error.h"
#include "crypto/secret.h"
#include "platform/secret_store/secret_store.h"

namespace velnor::native {

inline constexpr std::string_view kKeychainService = "velnor";
inline constexpr std::string_view kKeychainAccountPrefix = "db-key-";
/// The start of every failure to reach the credential store; the store's description follows.
inline constexpr std::string_view kKeychainUnavailable = "keychain unavailable: ";
/// The start of load_db_key's failure for a key missing from the store while the sidecar is there.
inline constexpr std::string_view kMissingKeyWords =
    "the DB key is missing from the OS keychain, but a recovery sidecar exists";

/// Whether an error's display text (all a degraded profile keeps) is that failure.
bool names_missing_key(std::string_view error_text);

using crypto::SecretString;

/// Moves a secret that arrived in a plain string (from a hex or Base64 writer) into wiped memory, wiping
/// the plain one.
inline SecretString into_secret(std::string& text) {
  SecretString out(text.data(), text.size());
  crypto::wipe_string(text);
  return out;
}
inline SecretString into_secret(std::string&& text) { return into_secret(text); }

/// The two variables that steer key handling. Each counts only when present, valid UTF-8 and not empty.
struct KeyEnvironment {
  std::optional<SecretString> db_key;         // VELNOR_DB_KEY
  std::optional<SecretString> recovery_code;  // VELNOR_RECOVERY_CODE (a phrase or a code)

  /// Reads both from the process environment and removes them from it (see take_secret_env).
  static KeyEnvironment from_process();
};

/// The value of the environment variable `name` when present, valid UTF-8 and not empty; the variable is
/// removed from the process environment in every case, so that no child process inherits the secret, and
/// its text is wiped where it stood first, so that the process's first environment block
/// (/proc/<pid>/environ) does not keep it either. Call it while no other thread reads or changes the
/// environment (at start-up).
std::optional<SecretString> take_secret_env(const char* name);

/// What the key operations work with: the credential store, the environment they see, and the scope of
/// the accounts of this data folder (key_account_scope).
struct KeySources {
  platform::SecretStore& store;
  KeyEnvironment env;
  std::string account_scope;
};

/// What follows "db-key-<account id>" in the accounts of the profiles of `data_dir`: nothing for the
/// program's default data folder (`default_dir`), so that every key stored there keeps its account; for
/// any other folder "@" and the first 16 hexadecimal digits of the SHA-256 of its absolute path, with
/// links resolved, so that two data folders of one user never share a key on one keyring. An empty
/// `default_dir` (none known) scopes every folder.
std::string key_account_scope(const std::filesystem::path& data_dir, const std::filesystem::path& default_dir);

/// The credential store account of `account_id` (a profile id, or one with ".restore" appended) in the
/// data folder of `src`: "db-key-", the account id and the folder's scope.
std::string key_account(const KeySources& src, std::string_view account_id);

/// Whether `key` opens the profile's database; succeeds too when there is no database yet. The shell's
/// check opens the file; the error is the open's.
using KeyFit = std::function<CoreResult<void>(std::string_view key)>;

struct LoadedDbKey {
  SecretString key;
  /// The new recovery phrase when this load wrote a new sidecar: its only copy.
  std::optional<SecretString> recovery_phrase;
};

/// True when the profile is locked: no override, no recovery variable, a sidecar present, a store that
/// opens, and no entry in it (nor, for a data folder with a scope and a profile with a database, under the
/// plain account, whose key load_db_key may take along). Never writes, never fails.
bool probe_db_key(KeySources& src, std::string_view profile_id, const std::filesystem::path& sidecar);

/// probe_db_key's answer, and the store's description when it was asked and could not be reached or did
/// not answer in time (Unavailable): loading the key would then fail with "keychain unavailable: " and
/// that description, after waiting as long again.
struct KeyProbe {
  bool locked = false;
  std::optional<std::string> store_unavailable;
};
KeyProbe probe_db_key_state(KeySources& src, std::string_view profile_id, const std::filesystem::path& sidecar);

/// The key of the profile whose sidecar is `sidecar`, under the lock of the sidecar's folder. A sidecar is
/// written anew (for a key from the entry whose sidecar is missing, unreadable or of the code form) only
/// when `fits`, if given, accepts the key: a key that does not open the database never replaces the file
/// that may hold the one that does. With `fits`, a profile of a scoped data folder that has no entry of
/// its own takes the plain account's key along when that key fits (see key_account_scope).
CoreResult<LoadedDbKey> load_db_key(KeySources& src, std::string_view profile_id,
                                    const std::filesystem::path& sidecar, const KeyFit& fits = {});

/// Unwraps the key from the sidecar with the phrase (or a recovery code) and, once `fits` (if given)
/// accepts it, stores it in the entry, in place of any key the entry held.
CoreResult<void> recover_db_key_with_phrase(KeySources& src, std::string_view profile_id,
                                            const std::filesystem::path& sidecar, std::string_view phrase,
                                            const KeyFit& fits = {});

/// For a stored key that does not open the profile's database: the key the sidecar holds, unwrapped with
/// VELNOR_RECOVERY_CODE and accepted by `fits`, stored in place of the wrong one. None when the variable
/// is not set or there is no sidecar.
CoreResult<std::optional<SecretString>> recover_db_key_from_environment(KeySources& src, std::string_view profile_id,
                                                                       const std::filesystem::path& sidecar,
                                                                       const KeyFit& fits);

/// A new sidecar under a new phrase for the stored key; the old phrase opens nothing any more.
CoreResult<SecretString> rotate_recovery_sidecar(KeySources& src, std::string_view profile_id,
                                                const std::filesystem::path& sidecar);

/// Deletes the sidecar; a missing one counts as success.
CoreResult<void> revoke_recovery_sidecar(const std::filesystem::path& sidecar);

/// Deletes the entry of the account id (key_account); a missing entry counts as success.
CoreResult<void> delete_db_key(KeySources& src, std::string_view account_id);

/// Stores `key` under the account id (key_account) and reads it back.
CoreResult<void> store_db_key(KeySources& src, std::string_view account_id, std::string_view key);

/// The override, the stored key, or a new random key stored and read back. Never replaces a stored key;
/// a store that gives back another key than the one just written (another program wrote one at the same
/// moment) fails with its own text, nothing being created with either. Called by load_db_key, under
/// its lock.
CoreResult<SecretString> create_db_key(KeySources& src, std::string_view profile_id);

/// Seals `key` under a new phrase into the sidecar (replacing it); returns the phrase.
CoreResult<SecretString> write_recovery_sidecar(std::string_view key, const std::filesystem::path& sidecar);

/// The key of a sidecar of either form.
CoreResult<SecretString> unwrap_sidecar_key(std::string_view secret, std::string_view sidecar_bytes);

/// The key of a code-form JSON object {"nonce": ..., "ct": ...} (a sidecar or a backup header).
CoreResult<SecretString> unwrap_key_with_code(std::string_view code, std::string_view json_bytes);

/// The 32 bytes of a recovery code, as standard Base64; only its hexadecimal digits count and there must
/// be exactly 64.
CoreResult<SecretString> decode_recovery_code(std::string_view code);

}  // namespace velnor::native
