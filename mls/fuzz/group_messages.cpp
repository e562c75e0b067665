// Drives a small fixed group with mutated messages: a Welcome for a joiner, and a commit, an application
// message and a proposal for a member. A member that refuses a message keeps its state exactly as it was,
// and still reads the genuine message afterwards.
//
// Input: byte 0 picks the message (low two bits) and the mutation (0x80: the rest of the input replaces the
// message; 0x40: the message is cut at the offset; otherwise the rest is XORed into the message from the
// offset on); bytes 1 and 2 are the offset, little-endian.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "mls/codec.h"
#include "mls/group.h"
#include "mls/storage.h"

namespace {

using namespace mls;

class NoPsks : public PskStore {
 public:
  std::optional<SecretBytes> external_psk(BytesView) const override { return std::nullopt; }
};
const NoPsks kNoPsks;
constexpr std::uint64_t kNow = 1'700'000'000;

KeyPackageBundle key_package(const SigningKey& signer, std::string_view name) {
  KeyPackageOptions options;
  options.credential = Credential::basic(Bytes(name.begin(), name.end()));
  options.lifetime = Lifetime{0, UINT64_MAX};
  return create_key_package(signer, options).value();
}

// alice adds bob; then alice's next commit adds carol (the Welcome), and alice sends bob a message and a
// proposal of that epoch.
struct Fixture {
  SigningKey carol_signer = SigningKey::generate();
  KeyPackageBundle carol;
  Group bob;
  Bytes welcome, commit, application, proposal;

  Fixture() {
    const SigningKey alice_signer = SigningKey::generate(), bob_signer = SigningKey::generate();
    const KeyPackageBundle alice_kp = key_package(alice_signer, "alice"), bob_kp = key_package(bob_signer, "bob");
    carol = key_package(carol_signer, "carol");
    Group alice = Group::create({'f'}, alice_signer, alice_kp).value();
    CommitOptions add_bob;
    add_bob.proposals = {Proposal{Add{bob_kp.key_package}}};
    auto first = alice.commit(add_bob, kNoPsks, kNow).value();
    alice = *first.next;
    const auto w = std::get<Welcome>(decode<MlsMessage>(*first.welcome).value().message);
    bob = Group::join(w, bob_kp, bob_signer, kNoPsks).value();
    application = alice.protect(Bytes(64, 'a')).value();
    proposal = alice.propose(Proposal{Remove{0}}).value();
    Group for_commit = alice;
    CommitOptions add_carol;
    add_carol.proposals = {Proposal{Add{carol.key_package}}};
    auto second = for_commit.commit(add_carol, kNoPsks, kNow).value();
    commit = second.commit_message;
    welcome = *second.welcome;
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

InMemoryStorage saved(const Group& g) {
  InMemoryStorage s;
  if (!g.save(s)) std::abort();
  return s;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

Bytes mutate(const Bytes& genuine, const std::uint8_t* data, std::size_t size) {
  const std::uint8_t mode = data[0];
  const std::size_t offset = data[1] | (std::size_t{data[2]} << 8);
  if (mode & 0x80) return Bytes(data + 3, data + size);
  Bytes out = genuine;
  if (mode & 0x40) {
    out.resize(std::min(out.size(), offset));
    return out;
  }
  for (std::size_t i = 3; i < size && !out.empty(); ++i) out[(offset + i - 3) % out.size()] ^= data[i];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const Fixture& f = fixture();
  switch (data[0] & 3) {
    case 0: {
      const Bytes message = mutate(f.welcome, data, size);
      auto m = decode<MlsMessage>(message);
      if (m && std::holds_alternative<Welcome>(m->message))
        (void)Group::join(std::get<Welcome>(m->message), f.carol, f.carol_signer, kNoPsks);
      break;
    }
    case 1: {
      const Bytes message = mutate(f.commit, data, size);
      auto m = f.bob.decode_message(message);
      if (m) (void)f.bob.handle_commit(*m, kNoPsks, kNow);
      break;
    }
    default: {
      const bool is_proposal = (data[0] & 3) == 3;
      const Bytes& genuine = is_proposal ? f.proposal : f.application;
      const Bytes message = mutate(genuine, data, size);
      Group bob = f.bob;
      const InMemoryStorage before = saved(bob);
      auto m = bob.decode_message(message);
      const bool read = m && (is_proposal ? bool(bob.handle_proposal(*m)) : bool(bob.unprotect(*m)));
      if (read) break;
      if (saved(bob).records() != before.records()) fail("a refused message changed the group's state");
      auto again = bob.decode_message(genuine);
      if (!again || !(is_proposal ? bool(bob.handle_proposal(*again)) : bool(bob.unprotect(*again))))
        fail("the genuine message is no longer read after a refused copy");
      break;
    }
  }
  return 0;
}
