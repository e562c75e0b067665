#pragma once
// The byte strings that the account's cross-signing identity key signs: the device attestation (a signed
// triple of user id, device id and the device's MLS leaf key) and the self-approval of a new device. The
// layout is shared with every other device and with the server that checks the signatures, so it must never
// change. Both builders are pure and never fail.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velnor {

/// Purpose and version of the self-approval signature. Prefixing it keeps a signature made for any other
/// purpose from passing as a self-approval. Exactly 22 ASCII bytes, the same as the server's.
inline constexpr std::string_view kSelfApproveLabel = "velnor-self-approve-v1";
static_assert(kSelfApproveLabel.size() == 22);

/// Each part prefixed by its byte length as a big-endian u32: len(a) a len(b) b len(c) c.
/// Every part must be shorter than 2^32 bytes (ids and keys are a few dozen bytes).
std::vector<std::uint8_t> build_signed_triple(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                              std::span<const std::uint8_t> c);
std::vector<std::uint8_t> build_signed_triple(std::string_view a, std::string_view b,
                                              std::span<const std::uint8_t> c);

/// kSelfApproveLabel, then the user id and the device id (UTF-8 bytes), each prefixed by its byte length as
/// a big-endian u32.
std::vector<std::uint8_t> build_self_approve_payload(std::string_view user_id, std::string_view device_id);

}  // namespace velnor
