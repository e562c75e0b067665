// The readers of the library's stored state: a real group's records (two members, an epoch after a commit,
// messages both ways, a queued proposal) and a key package's record, edited by the input, then loaded.
// Whatever loads must store again to records that load back to the same records.
//
// Input: edits in the form of byte_edits.h, `which` picking the record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mls/codec.h"
#include "mls/fuzz/byte_edits.h"
#include "mls/fuzz/group_setup.h"
#include "mls/group.h"
#include "mls/storage.h"

namespace {

using namespace mls;
using mls::fuzz::key_package;
using mls::fuzz::kGroupId;
using mls::fuzz::kNow;
using mls::fuzz::NoPsks;

struct Base {
  InMemoryStorage storage;
  Bytes key_package_ref;

  Base() {
    const NoPsks psks;
    const SigningKey alice_key = SigningKey::generate();
    const SigningKey bob_key = SigningKey::generate();
    const KeyPackageBundle alice_kp = key_package(alice_key, "alice");
    const KeyPackageBundle bob_kp = key_package(bob_key, "bob");
    Group alice = Group::create(kGroupId, alice_key, alice_kp).value();
    CommitOptions add;
    add.proposals = {Proposal{Add{bob_kp.key_package}}};
    auto created = alice.commit(add, psks, kNow).value();
    alice = *created.next;
    const auto welcome = std::get<Welcome>(decode<MlsMessage>(*created.welcome).value().message);
    Group bob = Group::join(welcome, bob_kp, bob_key, psks).value();
    const Bytes to_bob = alice.protect(Bytes{'h', 'i'}).value();
    (void)bob.unprotect(decode<MlsMessage>(to_bob).value());
    const Bytes to_alice = bob.protect(Bytes{'y', 'o'}).value();
    (void)alice.unprotect(decode<MlsMessage>(to_alice).value());
    (void)alice.propose(Proposal{Remove{1}});
    if (!alice.save(storage)) std::abort();
    const KeyPackageBundle spare = key_package(alice_key, "alice");
    key_package_ref = spare.reference();
    if (!store_key_package(storage, spare)) std::abort();
  }
};

const Base& base() {
  static const Base b;
  return b;
}

// The records of `s` after the input's edits.
InMemoryStorage edited(const InMemoryStorage& s, const std::uint8_t* data, std::size_t size) {
  std::vector<std::pair<std::pair<std::string, Bytes>, Bytes>> records;
  for (const auto& [k, v] : s.records()) records.push_back({k, Bytes(v.begin(), v.end())});
  fuzz::apply_byte_edits(data, size,
                         [&](std::uint8_t which) -> Bytes& { return records[which % records.size()].second; });
  InMemoryStorage out;
  for (const auto& [k, v] : records) (void)out.write(k.first, k.second, v);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InMemoryStorage storage = edited(base().storage, data, size);
  (void)load_key_package(storage, base().key_package_ref);
  auto group = Group::load(storage, kGroupId);
  if (!group) return 0;
  InMemoryStorage once;
  if (!group->save(once)) return 0;
  auto again = Group::load(once, kGroupId);
  InMemoryStorage twice;
  if (!again || !again->save(twice) || twice.records() != once.records()) {
    std::fputs("a loaded group does not store back to the same records\n", stderr);
    std::abort();
  }
  return 0;
}
