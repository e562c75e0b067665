// The readers of the MLS engine's rows in the profile database: plain records (binary, or the JSON byte
// arrays of earlier versions), the kept lists, hash reference forms and the "GroupState" record. Whatever
// reads writes back to a form that reads as the same value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "mls/codec.h"
#include "native/mls_engine/mls_kv_records.h"

namespace {

using namespace velnor::native;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fputs(what, stderr);
  std::fputs(" does not read back as written\n", stderr);
  std::abort();
}

KvView text_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const KvView row(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto bytes = read_json_byte_array(row)) {
    const auto again = read_json_byte_array(text_bytes(json_byte_array(*bytes)));
    require(again && *again == *bytes, "a JSON byte array");
  }
  if (auto value = read_record_value(row)) {
    const auto again = read_record_value(record_value(*value));
    require(again && *again == *value, "a record value");
  }
  if (auto list = read_kept_list(row)) {
    const auto again = read_kept_list(text_bytes(write_kept_list(*list)));
    require(again && *again == *list, "a kept list");
  }
  if (auto ref = read_hash_ref_form(text)) {
    const auto again = read_hash_ref_form(key_form_hash_ref(*ref));
    require(again && *again == *ref, "a hash reference form");
  }
  if (auto state = mls::decode<GroupStateRecord>(row)) {
    const auto again = mls::decode<GroupStateRecord>(mls::encode_secret(*state));
    require(again && again->library == state->library && again->pending == state->pending, "a group state record");
  }
  return 0;
}
