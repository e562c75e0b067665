// The readers of the recovery sidecar (the profile's recovery file and the account's identity backup on
// the server) and of the identity key pair it seals, up to the key derivation, which is left out: it holds
// 64 MiB and takes a good part of a second per input.
#include <cstdint>
#include <string_view>

#include "core/keys/recovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)velnor::read_recovery_sidecar(text);
  (void)velnor::parse_identity_backup(text);
  return 0;
}
