#pragma once
// StagedStorage: a storage in memory that holds the next state of a staged commit until it is merged. The
// signing key it would hold stays in the storage it was made over (the provider), so the staged bytes
// carry no private signing key.
//
// The staged bytes, kept in a group's "GroupState" record until the commit is merged or dropped, are the
// TLS encoding of the records: a vector of (label, key, value), each field a vector of bytes.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mls/bytes.h"
#include "mls/storage.h"

namespace velnor::native {

class StagedStorage final : public mls::Storage {
 public:
  /// `keys` gives the signature key pairs; it must outlive this storage.
  explicit StagedStorage(const mls::Storage& keys) : keys_(keys) {}

  mls::Result<std::optional<mls::SecretBytes>> read(std::string_view label, mls::BytesView key) const override;
  mls::Result<void> write(std::string_view label, mls::BytesView key, mls::BytesView value) override;
  mls::Result<void> erase(std::string_view label, mls::BytesView key) override;

  /// The records in wiped memory: they are the next epoch's state, its secrets included.
  mls::SecretBytes serialize() const;
  /// Adds the records of staged bytes; false, with nothing added, when the bytes do not decode.
  bool deserialize(mls::BytesView bytes);

 private:
  const mls::Storage& keys_;
  std::map<std::pair<std::string, mls::Bytes>, mls::SecretBytes> records_;
};

}  // namespace velnor::native
