/*
 * Seals a database key under a freshly drawn code, and from a whole backup file and that code gets
 * the key and snapshot back. Both directions turn the code into the wrap key through
 * decode_recovery_code, directly or inside unwrap_key_with_code, so sealing and opening agree
 * whatever the grouping. It works on bytes in memory only.
 */
#include "native/sqlcipher/backup_file.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "core/keys/blob_sealing.h"
#include "crypto/base64.h"
#include "crypto/random.h"
#include "json/value.h"
#include "json/writer.h"
#include "native/sqlcipher/db_key.h"
#include "native/sqlcipher/recovery_code.h"

namespace velnor::native {
namespace {

constexpr std::size_t kBackupCodeBytes = 32;
constexpr std::size_t kBackupCodeGroup = 8;

CoreResult<crypto::SecretString> draw_backup_code() {
  std::array<std::uint8_t, kBackupCodeBytes> raw{};
  if (!crypto::random_bytes(raw)) return unexpected(CoreError::storage("rng: secure random source failed"));
  std::string digits = hex_lower(raw);
  crypto::secure_wipe(raw);
  crypto::SecretString code;
  // The 64 digits make 8 groups with 7 dashes between them, 71 characters in all.
  for (std::string_view group : split_into_groups(digits, kBackupCodeGroup)) {
    if (!code.empty()) code += '-';
    code += group;
  }
  crypto::wipe_string(digits);
  return code;
}

}  // namespace

CoreResult<SealedBackupHeader> seal_backup_header(std::string_view key) {
  auto code = draw_backup_code();
  if (!code) return unexpected(std::move(code).error());
  auto wrap_key = decode_recovery_code(*code);
  if (!wrap_key) return unexpected(std::move(wrap_key).error());
  auto wrapped = wrap_secret(*wrap_key, crypto::as_bytes(key));
  // Wiped before the result is checked, so a failed seal does not leave the wrap key in memory
  // either.
  crypto::wipe_string(*wrap_key);
  if (!wrapped) return unexpected(std::move(wrapped).error());

  json::Value header = json::Value::object();
  header.set("ct", crypto::base64_encode(wrapped->sealed));
  header.set("nonce", wrapped->nonce);
  header.set("v", 1);
  return SealedBackupHeader{std::move(*code), json::to_json(header)};
}

CoreResult<BackupContents> open_backup_file_bytes(std::span<const std::uint8_t> file, std::string_view code) {
  // The first newline ends the header; later 0x0A bytes belong to the binary snapshot.
  const auto nl = std::find(file.begin(), file.end(), kBackupHeaderEnd);
  if (nl == file.end()) return unexpected(CoreError::storage("not a velnor backup (no header)"));
  const std::string_view header(reinterpret_cast<const char*>(file.data()),
                                static_cast<std::size_t>(nl - file.begin()));
  if (!is_valid_utf8(header)) return unexpected(CoreError::storage("backup header is not utf8"));
  auto key = unwrap_key_with_code(code, header);
  if (!key) return unexpected(std::move(key).error());
  BackupContents out;
  out.key = std::move(*key);
  // A file that ends at the newline gives an empty snapshot, not an error.
  out.snapshot.assign(nl + 1, file.end());
  return out;
}

}  // namespace velnor::native
