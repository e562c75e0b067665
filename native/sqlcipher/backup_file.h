#pragma once
// The form of a profile backup file, apart from the database work around it:
//
//   {"ct":B64(sealed key),"nonce":B64(12 bytes),"v":1} 0x0A <snapshot bytes>
//
// The header seals the database key under a new random backup code: 32 random bytes written as 64
// lower-case hex digits in 8 groups of 8 joined by "-". No error text holds a key or a code.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "crypto/secret.h"

namespace velnor::native {

/// The byte that ends the header line.
inline constexpr std::uint8_t kBackupHeaderEnd = 0x0A;

/// What a backup file holds: the database key and the snapshot it opens.
struct BackupContents {
  crypto::SecretString key;
  std::vector<std::uint8_t> snapshot;
};

/// A new backup code and the header line that seals a key under it (without the ending newline).
struct SealedBackupHeader {
  crypto::SecretString code;
  std::string line;
};

/// Seals `key` under a new backup code.
CoreResult<SealedBackupHeader> seal_backup_header(std::string_view key);

/// The key (opened with `code`, typed in any grouping) and the snapshot of a whole backup file.
CoreResult<BackupContents> open_backup_file_bytes(std::span<const std::uint8_t> file, std::string_view code);

}  // namespace velnor::native
