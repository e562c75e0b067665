#pragma once
// The SecretStore of a Linux desktop session: the Secret Service (GNOME Keyring, KWallet, ...) reached
// over D-Bus through libsecret. Items carry the attributes "service" and "account" under the schema
// "org.velnor.Secret"; a secret goes into the default collection. There is no file fallback: without a
// reachable Secret Service, open() fails with Unavailable.

#include "platform/secret_store/secret_store.h"

namespace velnor::platform {

class LibsecretStore final : public SecretStore {
 public:
  SecretResult<std::unique_ptr<SecretEntry>> open(std::string_view service, std::string_view account) override;
};

}  // namespace velnor::platform
