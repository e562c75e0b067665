// A group is stored in parts: what a message or a commit writes, what a new epoch erases, and that the
// parts load back into the same state.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "base/tests/support/allocation_meter.h"
#include "mls/codec.h"
#include "mls/tests/group_fixture.h"

namespace mls {
namespace {

using namespace fixture;

// Storage in memory that notes the label of every write and erase.
class RecordingStorage final : public Storage {
 public:
  Result<std::optional<SecretBytes>> read(std::string_view label, BytesView key) const override {
    return inner.read(label, key);
  }
  Result<void> write(std::string_view label, BytesView key, BytesView value) override {
    writes.emplace_back(label);
    return inner.write(label, key, value);
  }
  Result<void> erase(std::string_view label, BytesView key) override {
    erases.emplace_back(label);
    return inner.erase(label, key);
  }
  void forget() {
    writes.clear();
    erases.clear();
  }
  InMemoryStorage inner;
  std::vector<std::string> writes, erases;
};

using Labels = std::vector<std::string>;

// The sender ratchet records stored, as (epoch, leaf, handshake).
std::set<std::tuple<std::uint64_t, std::uint32_t, bool>> ratchets(const InMemoryStorage& s) {
  std::set<std::tuple<std::uint64_t, std::uint32_t, bool>> out;
  for (const auto& [key, value] : s.records())
    if (key.first == "SenderRatchet") {
      auto k = decode<SenderRatchetKey>(key.second).value();
      out.emplace(k.epoch, k.leaf, k.handshake != 0);
    }
  return out;
}

// bob's group stored in `storage`, as the engine keeps it.
void store(Member& m, RecordingStorage& storage) {
  ASSERT_TRUE(m.group->save(storage));
  m.group->mark_saved();
  storage.forget();
}

TEST(StorageParts, MessageWritesOnlyTheRatchetItMoved) {
  ThreeMembers t;
  RecordingStorage storage;
  store(t.bob, storage);

  // alice's first message derives her ratchets at bob: the trees' layout and her two ratchets are new.
  ASSERT_EQ(read(t.bob, t.alice.group->protect(Bytes{'1'}).value()), Bytes{'1'});
  ASSERT_TRUE(t.bob.group->save_message_state(storage));
  t.bob.group->mark_saved();
  EXPECT_EQ(storage.writes, (Labels{"MessageSecrets", "SenderRatchet", "SenderRatchet"}));
  storage.forget();

  // From then on one record per message, whether read or sent.
  ASSERT_EQ(read(t.bob, t.alice.group->protect(Bytes{'2'}).value()), Bytes{'2'});
  ASSERT_TRUE(t.bob.group->save_message_state(storage));
  t.bob.group->mark_saved();
  EXPECT_EQ(storage.writes, Labels{"SenderRatchet"});
  storage.forget();
  ASSERT_TRUE(t.bob.group->protect(Bytes{'3'}));
  ASSERT_TRUE(t.bob.group->save_message_state(storage));
  t.bob.group->mark_saved();
  ASSERT_TRUE(t.bob.group->protect(Bytes{'4'}));
  ASSERT_TRUE(t.bob.group->save_message_state(storage));
  EXPECT_EQ(storage.writes, (Labels{"MessageSecrets", "SenderRatchet", "SenderRatchet", "SenderRatchet"}));
  EXPECT_TRUE(storage.erases.empty());

  // Without mark_saved a save writes again what the last one wrote: a rolled-back write loses nothing.
  storage.forget();
  ASSERT_TRUE(t.bob.group->save_message_state(storage));
  EXPECT_EQ(storage.writes, Labels{"SenderRatchet"});

  // What the parts hold is the group: loaded, it stores exactly the same records.
  Group loaded = Group::load(storage.inner, t.bob.group->group_id()).value();
  EXPECT_TRUE(saved(loaded).records() == saved(*t.bob.group).records());
}

TEST(StorageParts, NewEpochErasesTheRatchetsItNoLongerKeeps) {
  ThreeMembers t;
  RecordingStorage storage;
  ASSERT_EQ(read(t.bob, t.alice.group->protect(Bytes{'a'}).value()), Bytes{'a'});
  ASSERT_TRUE(t.bob.group->protect(Bytes{'b'}));
  store(t.bob, storage);
  const std::uint64_t e = t.bob.group->epoch();
  using R = std::set<std::tuple<std::uint64_t, std::uint32_t, bool>>;
  EXPECT_EQ(ratchets(storage.inner), (R{{e, 0, false}, {e, 0, true}, {e, 1, false}, {e, 1, true}}));

  const Bytes late = t.alice.group->protect(Bytes{'l'}).value();  // of epoch e, read after the commit
  // carol commits: epoch e keeps its application ratchets, stored as they were; the handshake ones go.
  t.commit_and_deliver(t.carol, {}, {&t.alice, &t.bob});
  ASSERT_TRUE(t.bob.group->save_new_epoch(storage));
  t.bob.group->mark_saved();
  EXPECT_EQ(std::count(storage.writes.begin(), storage.writes.end(), "SenderRatchet"), 0);
  EXPECT_EQ(storage.erases, (Labels{"SenderRatchet", "SenderRatchet"}));
  EXPECT_EQ(ratchets(storage.inner), (R{{e, 0, false}, {e, 1, false}}));
  for (const char* once : {"OwnLeafNodeIndex", "MlsGroupJoinConfig", "SignatureKeyPair"})
    EXPECT_EQ(std::count(storage.writes.begin(), storage.writes.end(), once), 0) << once;

  // A late message of epoch e moves its ratchet in the past epoch's record alone.
  storage.forget();
  ASSERT_EQ(read(t.bob, late), Bytes{'l'});
  ASSERT_TRUE(t.bob.group->save_message_state(storage));
  t.bob.group->mark_saved();
  EXPECT_EQ(storage.writes, Labels{"SenderRatchet"});
  ASSERT_EQ(read(t.bob, t.carol.group->protect(Bytes{'c'}).value()), Bytes{'c'});
  ASSERT_TRUE(t.bob.group->save_message_state(storage));
  t.bob.group->mark_saved();
  EXPECT_EQ(ratchets(storage.inner),
            (R{{e, 0, false}, {e, 1, false}, {e + 1, 2, false}, {e + 1, 2, true}}));

  // The next epoch drops epoch e altogether; a removed member keeps no ratchet at all.
  t.commit_and_deliver(t.alice, {}, {&t.bob, &t.carol});
  ASSERT_TRUE(t.bob.group->save_new_epoch(storage));
  t.bob.group->mark_saved();
  EXPECT_EQ(ratchets(storage.inner), (R{{e + 1, 2, false}}));
  CommitOptions remove;
  remove.proposals = {Proposal{Remove{1}}};
  t.commit_and_deliver(t.alice, remove, {&t.bob, &t.carol});
  EXPECT_FALSE(t.bob.group->active());
  ASSERT_TRUE(t.bob.group->save_new_epoch(storage));
  EXPECT_TRUE(ratchets(storage.inner).empty());
  Group loaded = Group::load(storage.inner, t.bob.group->group_id()).value();
  EXPECT_TRUE(saved(loaded).records() == saved(*t.bob.group).records());
}

TEST(StorageParts, StagedNextEpochAdoptsWhatWasReadSinceTheCommit) {
  ThreeMembers t;
  const Bytes first = t.alice.group->protect(Bytes{'1'}).value();
  auto created = t.bob.group->commit({}, kNoPsks, kNow).value();
  // The next state as a store gives it back, as when it was staged: made before bob read `first`.
  Group next = Group::load(saved(*created.next), t.bob.group->group_id()).value();
  ASSERT_EQ(read(t.bob, first), Bytes{'1'});
  next.adopt_past_epoch(*t.bob.group);
  EXPECT_EQ(next.unprotect(parse(first)).error(), Error::kGenerationTooOld);
  EXPECT_EQ(next.unprotect(parse(t.alice.group->protect(Bytes{'2'}).value()))->data, Bytes{'2'});
}

// The leaf count of a stored trees' layout sizes the secret tree's vectors. A count the group's records
// cannot account for fails the load before those vectors are allocated, whether it would take gigabytes
// or only some hundreds of times the records' length.
TEST(StorageParts, LeafCountOfTheLayoutIsBoundedByTheRecords) {
  ThreeMembers t;
  const InMemoryStorage honest = saved(*t.bob.group);
  const Bytes id = t.bob.group->group_id();
  std::size_t stored_bytes = 0;
  for (const auto& [key, value] : honest.records()) stored_bytes += value.size();
  for (std::uint32_t n_leaves : {0x7FFF'FFFFu, 0x0010'0000u}) {
    InMemoryStorage edited = honest;
    SecretBytes layouts = edited.read("MessageSecrets", id).value().value();
    // The current layout opens with its epoch (8 bytes), then its leaf count.
    for (int i = 0; i < 4; ++i) layouts[8 + i] = static_cast<std::uint8_t>(n_leaves >> (24 - 8 * i));
    ASSERT_TRUE(edited.write("MessageSecrets", id, layouts));
    Result<Group> got = unexpected(Error::kNotFound);
    const std::size_t peak = velnor::testing::peak_allocation_of([&] { got = Group::load(edited, id); });
    ASSERT_FALSE(got) << n_leaves;
    EXPECT_EQ(got.error(), Error::kStorageFailure) << n_leaves;
    EXPECT_LE(peak, kDecodeAllowanceFloor + kDecodeAllowanceFactor * stored_bytes + (1 << 20)) << n_leaves;
  }
  EXPECT_TRUE(Group::load(honest, id)) << "the stored count itself loads";
}

// Records that hold secrets are encoded in wiped memory: the buffers an encoding outgrows are wiped before
// they are freed, and so is its last one, so saving a group leaves no copy of its secrets in freed memory.
TEST(StorageParts, SavingLeavesNoSecretInFreedMemory) {
  using velnor::testing::freed_memory_held;
  ThreeMembers t;
  const SecretBytes secret = t.bob.group->epoch_authenticator();
  // The secret, then enough bytes to move the encoding's buffer after it was written.
  const std::vector<SecretBytes> record{secret, SecretBytes(4096, 0)};
  EXPECT_TRUE(freed_memory_held(secret, [&] { (void)encode(record); })) << "a plain encoding leaves copies";
  EXPECT_FALSE(freed_memory_held(secret, [&] { (void)encode_secret(record); }));
  EXPECT_FALSE(freed_memory_held(secret, [&] {
    InMemoryStorage s;
    ASSERT_TRUE(t.bob.group->save(s));
  }));
}

// A stored context must be the group's own: its group id keys every record the group saves, so a loaded
// context of another id would save a state that no longer loads under the id it was loaded by.
TEST(StorageParts, ContextOfAnotherGroupOrSuiteFailsTheLoad) {
  ThreeMembers t;
  const InMemoryStorage honest = saved(*t.bob.group);
  const Bytes id = t.bob.group->group_id();
  ASSERT_EQ(id, Bytes{'g'});
  struct Edit {
    const char* what;
    std::size_t at;
    Bytes bytes;
  };
  // The context opens with its version (2 bytes), its cipher suite (2 bytes) and its group id ({01 'g'}).
  const Edit edits[] = {
      {"version, suite and a one-byte id of zero", 0, {0x84, 0x20, 0x07, 0x00, 0x01, 0x00, 0x00}},
      {"another group id of the same length", 5, {'h'}},
      {"another version", 0, {0x00, 0x02}},
      {"another cipher suite", 2, {0x00, 0x02}},
  };
  for (const Edit& e : edits) {
    InMemoryStorage edited = honest;
    SecretBytes context = edited.read("GroupContext", id).value().value();
    std::copy(e.bytes.begin(), e.bytes.end(), context.begin() + static_cast<std::ptrdiff_t>(e.at));
    ASSERT_TRUE(edited.write("GroupContext", id, context));
    auto got = Group::load(edited, id);
    ASSERT_FALSE(got) << e.what;
    EXPECT_EQ(got.error(), Error::kStorageFailure) << e.what;
  }
}

}  // namespace
}  // namespace mls
