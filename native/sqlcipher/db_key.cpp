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
#include "json/value.h"
#include "native/sqlcipher/recovery_code.h"
#include "native/sqlcipher/whole_file.h"

namespace velnor::native {
namespace {

using platform::SecretEntry;
using platform::SecretError;

constexpr std::size_t kDbKeyBytes = 32;
constexpr std::size_t kRecoveryCodeDigits = 64;

std::string account_of(std::string_view account_id) {
  std::string a(kKeychainAccountPrefix);
  a += account_id;
  return a;
}

CoreResult<std::unique_ptr<SecretEntry>> open_entry(KeySources& src, std::string_view account_id) {
  auto entry = src.store.open(kKeychainService, account_of(account_id));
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
/// accepted the write but does not give the key back.
CoreResult<void> write_and_verify(KeySources& src, std::string_view account_id, std::string_view key,
                                  const char* lost) {
  {
    auto entry = open_entry(src, account_id);
    if (!entry) return unexpected(std::move(entry).error());
    auto w = (*entry)->write(key);
    if (!w) return unexpected(CoreError::storage("keychain write failed: " + w.error().description));
  }
  auto again = src.store.open(kKeychainService, account_of(account_id));
  if (!again) return unexpected(CoreError::storage(lost));
  auto back = (*again)->read();
  const bool same = back && *back == key;
  if (back) crypto::wipe_string(*back);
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

KeyEnvironment KeyEnvironment::from_process() {
  KeyEnvironment env;
  env.db_key = take_secret_env("VELNOR_DB_KEY");
  env.recovery_code = take_secret_env("VELNOR_RECOVERY_CODE");
  return env;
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
  auto stored = write_and_verify(src, profile_id, key, kCreateNotPersisted);
  if (!stored) {
    crypto::wipe_string(key);
    return unexpected(std::move(stored).error());
  }
  return key;
}

CoreResult<LoadedDbKey> load_db_key(KeySources& src, std::string_view profile_id,
                                    const std::filesystem::path& sidecar) {
  if (src.env.db_key) return LoadedDbKey{*src.env.db_key, std::nullopt};

  auto entry = open_entry(src, profile_id);
  if (!entry) return unexpected(std::move(entry).error());
  auto stored = (*entry)->read();

  if (stored) {
    SecretString key = std::move(*stored);
    auto text = read_sidecar_text(sidecar);
    if (text && is_phrase_form(*text)) return LoadedDbKey{std::move(key), std::nullopt};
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
          "the DB key is missing from the OS keychain, but a recovery sidecar exists (" + sidecar.string() +
          "). Enter your recovery phrase in the app to restore access (or relaunch with "
          "VELNOR_RECOVERY_CODE=<your recovery phrase>)."));
    }
    auto bytes = read_sidecar_bytes(sidecar);
    if (!bytes) return unexpected(std::move(bytes).error());
    auto key = unwrap_sidecar_key(*src.env.recovery_code, bytes_as_text(*bytes));
    if (!key) return unexpected(std::move(key).error());
    auto w = (*entry)->write(*key);
    if (!w) return unexpected(CoreError::storage("keychain write failed: " + w.error().description));
    auto again = src.store.open(kKeychainService, account_of(profile_id));
    if (!again) return unexpected(CoreError::storage(kRecoveredNotPersistedEnv));
    auto back = (*again)->read();
    const bool same = back && std::string_view(*back) == std::string_view(*key);
    if (back) crypto::wipe_string(*back);
    if (!same) {
      crypto::wipe_string(*key);
      return unexpected(CoreError::storage(kRecoveredNotPersistedEnv));
    }
    return LoadedDbKey{std::move(*key), std::nullopt};
  }

  // A store that cannot be reached (or did not answer in time) would only keep create_db_key waiting as
  // long again for the same answer.
  if (stored.error().kind == SecretError::Kind::Unavailable)
    return unexpected(CoreError::storage(std::string(kKeychainUnavailable) + stored.error().description));
  entry->reset();
  auto key = create_db_key(src, profile_id);
  if (!key) return unexpected(std::move(key).error());
  auto phrase = write_recovery_sidecar(*key, sidecar);
  if (!phrase) return unexpected(std::move(phrase).error());
  return LoadedDbKey{std::move(*key), std::move(*phrase)};
}

CoreResult<void> recover_db_key_with_phrase(KeySources& src, std::string_view profile_id,
                                            const std::filesystem::path& sidecar, std::string_view phrase) {
  auto bytes = read_sidecar_bytes(sidecar);
  if (!bytes) return unexpected(std::move(bytes).error());
  auto key = unwrap_sidecar_key(phrase, bytes_as_text(*bytes));
  if (!key) return unexpected(std::move(key).error());
  auto done = write_and_verify(src, profile_id, *key, kRecoveredNotPersisted);
  crypto::wipe_string(*key);
  return done;
}

KeyProbe probe_db_key_state(KeySources& src, std::string_view profile_id, const std::filesystem::path& sidecar) {
  if (src.env.db_key || src.env.recovery_code) return {};
  if (!key_path_exists(sidecar)) return {};
  auto entry = src.store.open(kKeychainService, account_of(profile_id));
  if (!entry) return KeyProbe{false, entry.error().description};
  auto stored = (*entry)->read();
  if (stored) {
    crypto::wipe_string(*stored);
    return {};
  }
  if (stored.error().kind == SecretError::Kind::Unavailable) return KeyProbe{false, stored.error().description};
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
