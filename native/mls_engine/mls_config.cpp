/*
 * Builds the fixed group settings and leaf capabilities afresh on each call, and derives a leaf's
 * validity window from the caller's clock.
 */
#include "native/mls_engine/mls_config.h"

namespace velnor::native {

mls::GroupConfig engine_group_config() {
  mls::GroupConfig c;
  c.encrypt_handshake = true;
  c.accept_public_messages = false;
  c.padding = 0;
  c.ratchet.out_of_order_tolerance = 5;
  c.ratchet.maximum_forward_distance = 1000;
  return c;
}

mls::Capabilities engine_capabilities() {
  mls::Capabilities c;
  c.versions = {mls::kProtocolVersionMls10};
  c.cipher_suites.assign(std::begin(kAnnouncedCipherSuites), std::end(kAnnouncedCipherSuites));
  c.credentials = {mls::credential_type::kBasic};
  return c;
}

mls::Lifetime engine_lifetime(std::uint64_t now_seconds) {
  // Unsigned subtraction would wrap for a clock below the slack, so the start stops at 0: now
  // 10000 gives 6400, now 1000 gives 0.
  const std::uint64_t from = now_seconds > kLeafNotBeforeSlackSeconds ? now_seconds - kLeafNotBeforeSlackSeconds : 0;
  return {from, now_seconds + kLeafLifetimeSeconds};
}

}  // namespace velnor::native
