#pragma once
// The MLS settings of every group and key package this device makes or joins: suite 0x0001 with basic
// credentials and Ed25519 keys, encrypted framing both ways, no padding, sender ratchets tolerating 5
// generations out of order and 1000 ahead, the ratchet tree carried in every Welcome.

#include <cstdint>

#include "mls/group.h"
#include "mls/messages.h"

namespace velnor::native {

/// Leaf nodes and key packages are valid from an hour before they are made (clock skew between devices)
/// until 84 days after.
inline constexpr std::uint64_t kLeafNotBeforeSlackSeconds = 3600;
inline constexpr std::uint64_t kLeafLifetimeSeconds = 7'257'600;

/// The cipher suites a leaf announces besides the one in use.
inline constexpr std::uint16_t kAnnouncedCipherSuites[] = {0x0001, 0x0002, 0x0003, 0x004D};

/// Encrypted handshakes, incoming PublicMessages refused, no padding, ratchet 5 / 1000.
mls::GroupConfig engine_group_config();
/// mls10; the announced suites; basic credentials; no extension or proposal types.
mls::Capabilities engine_capabilities();
/// [now - slack, now + lifetime] in whole seconds since the Unix epoch.
mls::Lifetime engine_lifetime(std::uint64_t now_seconds);

}  // namespace velnor::native
