/*
 * Fixes the text of each error and the numbers at both ends of the kind enumeration.
 */
#include "core/core_error.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

// Most kinds put a fixed prefix before their detail. other adds none, so its text may be empty,
// and trust_gate joins the users with commas and no spaces, keeping its prefix even for an empty
// list.
TEST(CoreError, DisplayTexts) {
  const std::pair<CoreError, std::string> cases[] = {
      {CoreError::transport("closed awaiting list drafts"), "transport error: closed awaiting list drafts"},
      {CoreError::storage("disk I/O error"), "storage error: disk I/O error"},
      {CoreError::crypto("bad key"), "crypto error: bad key"},
      {CoreError::protocol_version(7), "protocol version not supported: 7"},
      {CoreError::protocol_version(0), "protocol version not supported: 0"},
      {CoreError::protocol_version(4294967295u), "protocol version not supported: 4294967295"},
      {CoreError::unauthorized(), "unauthorized"},
      {CoreError::not_found(), "not found"},
      {CoreError::other("request refused (list drafts)"), "request refused (list drafts)"},
      {CoreError::other(""), ""},
      {CoreError::cannot_decrypt(), "message cannot be decrypted on this device"},
      {CoreError::trust_gate({"u1", "u2"}), "trust_gate:u1,u2"},
      {CoreError::trust_gate({"u1"}), "trust_gate:u1"},
      {CoreError::trust_gate({}), "trust_gate:"},
  };
  for (const auto& [err, text] : cases) EXPECT_EQ(core_error_text(err), text);
}

// A kind inserted anywhere before TrustGate would push it from 8 to 9 and fail here.
TEST(CoreError, TagValuesAreStable) {
  EXPECT_EQ(static_cast<int>(CoreError::Kind::Transport), 0);
  EXPECT_EQ(static_cast<int>(CoreError::Kind::TrustGate), 8);
}

}  // namespace
}  // namespace velnor
