/*
 * Holds a staged commit's records in a map keyed by label and key, and turns them into bytes and
 * back with serialize() and deserialize(). Signature key pairs bypass the map: reads go to keys_,
 * and writes are dropped.
 */
#include "native/mls_engine/staged_storage.h"

#include <vector>

#include "mls/codec.h"
#include "native/mls_engine/mls_kv_records.h"

namespace velnor::native {

namespace {

// The field order is the format of the staged bytes.
struct Record {
  mls::Bytes label;
  mls::Bytes key;
  mls::SecretBytes value;
  MLS_TLS_FIELDS(label, key, value)
};

}  // namespace

mls::Result<std::optional<mls::SecretBytes>> StagedStorage::read(std::string_view label, mls::BytesView key) const {
  if (label == mls_label::kSignatureKeyPair) return keys_.read(label, key);
  auto it = records_.find({std::string(label), mls::to_bytes(key)});
  if (it == records_.end()) return std::optional<mls::SecretBytes>();
  return std::optional<mls::SecretBytes>(it->second);
}

mls::Result<void> StagedStorage::write(std::string_view label, mls::BytesView key, mls::BytesView value) {
  // Success is reported so that the library carries on; a later read answers from keys_.
  if (label == mls_label::kSignatureKeyPair) return {};
  records_[{std::string(label), mls::to_bytes(key)}] = mls::to_secret(value);
  return {};
}

mls::Result<void> StagedStorage::erase(std::string_view label, mls::BytesView key) {
  records_.erase({std::string(label), mls::to_bytes(key)});
  return {};
}

mls::SecretBytes StagedStorage::serialize() const {
  std::vector<Record> out;
  out.reserve(records_.size());
  // The map is sorted, so equal contents give equal bytes whatever the order of writes.
  for (const auto& [k, v] : records_) out.push_back({mls::to_bytes(mls::as_bytes(k.first)), k.second, v});
  return mls::encode_secret(out);
}

bool StagedStorage::deserialize(mls::BytesView bytes) {
  auto recs = mls::decode<std::vector<Record>>(bytes);
  if (!recs) return false;
  // A record already held under the same label and key is replaced.
  for (auto& r : *recs) records_[{std::string(r.label.begin(), r.label.end()), std::move(r.key)}] = std::move(r.value);
  return true;
}

}  // namespace velnor::native
