// messages: every structure decodes and re-encodes byte for byte.

#include <gtest/gtest.h>

#include "mls/codec.h"
#include "mls/messages.h"
#include "mls/tests/vectors.h"

namespace mls {
namespace {

using testing::hex_field;

// T has to be named by the caller because the bytes don't say which structure they hold. A failed
// decode leaves this helper alone, so the remaining fields are still tested.
template <class T>
void round_trip(const nlohmann::json& e, const char* field) {
  const Bytes bytes = hex_field(e, field);
  auto value = decode<T>(bytes);
  ASSERT_TRUE(value) << "field " << field << ": " << error_text(value.error());
  // Comparing with the input bytes catches what decoding alone would miss, such as a field that is
  // dropped or written back in another order.
  EXPECT_BYTES_EQ(field, encode(*value), bytes);
}

TEST(VectorFile, Messages) {
  testing::for_each_vector("messages.json", [](const nlohmann::json& e) {
    round_trip<MlsMessage>(e, "mls_welcome");
    round_trip<MlsMessage>(e, "mls_group_info");
    round_trip<MlsMessage>(e, "mls_key_package");
    round_trip<RatchetTreeNodes>(e, "ratchet_tree");
    round_trip<GroupSecrets>(e, "group_secrets");
    // The proposal fields hold the bare bodies, without the type that precedes them inside a
    // Proposal, so they are decoded as Add, Update and so on.
    round_trip<Add>(e, "add_proposal");
    round_trip<Update>(e, "update_proposal");
    round_trip<Remove>(e, "remove_proposal");
    round_trip<PreSharedKey>(e, "pre_shared_key_proposal");
    round_trip<ReInit>(e, "re_init_proposal");
    round_trip<ExternalInit>(e, "external_init_proposal");
    round_trip<GroupContextExtensions>(e, "group_context_extensions_proposal");
    round_trip<Commit>(e, "commit");
    round_trip<MlsMessage>(e, "public_message_application");
    round_trip<MlsMessage>(e, "public_message_proposal");
    round_trip<MlsMessage>(e, "public_message_commit");
    round_trip<MlsMessage>(e, "private_message");
  });
}

}  // namespace
}  // namespace mls
