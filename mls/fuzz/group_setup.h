#pragma once
// What the fuzz targets that build a real group first share: no external PSKs, a fixed time, one group id
// and a key package for a named member.

#include <cstdint>
#include <optional>
#include <string>

#include "mls/group.h"

namespace mls::fuzz {

class NoPsks : public PskStore {
 public:
  std::optional<SecretBytes> external_psk(BytesView) const override { return std::nullopt; }
};

inline constexpr std::uint64_t kNow = 1'700'000'000;
inline const Bytes kGroupId{'g'};

inline KeyPackageBundle key_package(const SigningKey& signer, const char* name) {
  KeyPackageOptions options;
  options.credential = Credential::basic(Bytes(name, name + std::char_traits<char>::length(name)));
  options.lifetime = {0, UINT64_MAX};
  return create_key_package(signer, options).value();
}

}  // namespace mls::fuzz
