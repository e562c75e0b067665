// The reader of the engine's staged commit: a real "GroupState" record whose pending next state is the
// one after its own commit adding a member, edited by the input, then read as the engine reads it when it
// merges the commit (the record, its staged records, the group over them). Whatever loads must stage
// again to bytes that load back to the same bytes.
//
// Input: edits in the form of mls/fuzz/byte_edits.h on the record's encoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "mls/codec.h"
#include "mls/fuzz/byte_edits.h"
#include "mls/fuzz/group_setup.h"
#include "mls/group.h"
#include "mls/storage.h"
#include "native/mls_engine/mls_kv_records.h"
#include "native/mls_engine/staged_storage.h"

namespace {

using namespace mls;
using mls::fuzz::key_package;
using mls::fuzz::kGroupId;
using mls::fuzz::kNow;
using mls::fuzz::NoPsks;
using velnor::native::GroupStateRecord;
using velnor::native::StagedStorage;

struct Base {
  InMemoryStorage keys;  // the signing key, which staged bytes never hold
  Bytes record;          // the TLS encoding of the group's "GroupState" record

  Base() {
    const NoPsks psks;
    const SigningKey alice_key = SigningKey::generate();
    const KeyPackageBundle alice_kp = key_package(alice_key, "alice");
    const KeyPackageBundle bob_kp = key_package(SigningKey::generate(), "bob");
    Group alice = Group::create(kGroupId, alice_key, alice_kp).value();
    CommitOptions add;
    add.proposals = {Proposal{Add{bob_kp.key_package}}};
    auto created = alice.commit(add, psks, kNow).value();
    if (!store_signing_key(keys, alice_key)) std::abort();
    StagedStorage staged(keys);
    if (!created.next->save(staged)) std::abort();
    InMemoryStorage current;
    if (!alice.save(current)) std::abort();
    GroupStateRecord rec{*current.read("GroupState", kGroupId).value(), staged.serialize()};
    record = to_bytes(encode_secret(rec));
  }
};

const Base& base() {
  static const Base b;
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes = base().record;
  fuzz::apply_byte_edits(data, size, [&](std::uint8_t) -> Bytes& { return bytes; });
  auto rec = decode<GroupStateRecord>(bytes);
  if (!rec || !rec->pending) return 0;
  StagedStorage staged(base().keys);
  if (!staged.deserialize(*rec->pending)) return 0;
  auto next = Group::load(staged, kGroupId);
  if (!next) return 0;
  StagedStorage once(base().keys);
  if (!next->save(once)) return 0;
  StagedStorage again(base().keys);
  if (!again.deserialize(once.serialize())) {
    std::fputs("staged bytes just written do not read\n", stderr);
    std::abort();
  }
  auto reloaded = Group::load(again, kGroupId);
  StagedStorage twice(base().keys);
  if (!reloaded || !reloaded->save(twice) || twice.serialize() != once.serialize()) {
    std::fputs("a staged next state does not stage back to the same bytes\n", stderr);
    std::abort();
  }
  return 0;
}
