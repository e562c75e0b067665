// Benchmarks of the MLS library. After the run, each pair of a measured path and its floor is printed as a
// ratio: the framing of a 1 KiB application message against the primitives it cannot avoid (one Ed25519
// sign, one verify, one AES-128-GCM seal and one open).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "mls/codec.h"
#include "mls/crypto.h"
#include "mls/framing.h"
#include "mls/group.h"
#include "mls/treekem.h"

namespace mls {
namespace {

constexpr std::size_t kMessageSize = 1024;

struct TwoMemberGroup {
  GroupContext context{kProtocolVersionMls10, kCipherSuite, Bytes(16, 0x61), 3, Bytes(32, 1), Bytes(32, 2), {}};
  SecretBytes encryption_secret = SecretBytes(32, 3);
  SecretBytes sender_data_secret = SecretBytes(32, 4);
  SigningKey alice = SigningKey::generate();
  SecretTree alice_tree{encryption_secret, 2};
  SecretTree bob_tree{encryption_secret, 2};
};

void BM_ProtectUnprotect1KiB(benchmark::State& state) {
  TwoMemberGroup g;
  const Bytes plaintext(kMessageSize, 0x5a);
  for (auto _ : state) {
    FramedContent fc{g.context.group_id, g.context.epoch, Sender::member(0), {}, ApplicationData{plaintext}};
    auto content = sign_content(WireFormat::kPrivateMessage, std::move(fc), g.context, g.alice);
    auto pm = protect_private(*content, g.alice_tree, g.sender_data_secret, 0);
    const Bytes wire = encode(MlsMessage{kProtocolVersionMls10, std::move(*pm)});

    auto msg = decode<MlsMessage>(wire);
    auto opened = open_private(std::get<PrivateMessage>(msg->message), g.bob_tree, g.sender_data_secret);
    auto verified = verify_content(std::move(opened->content), g.context, g.alice.public_key());
    if (!verified) state.SkipWithError("message did not verify");
    g.bob_tree.consume(std::move(opened->consumed));
    benchmark::DoNotOptimize(verified);
  }
}
BENCHMARK(BM_ProtectUnprotect1KiB);

void BM_PrimitiveFloor1KiB(benchmark::State& state) {
  const SigningKey key = SigningKey::generate();
  const Bytes message(kMessageSize + 128, 0x5a);  // about the size of the signed content
  const Bytes aead_key(kAeadKeyLength, 7), nonce(kAeadNonceLength, 8);
  const Bytes plaintext(kMessageSize + 80, 0x5a);  // content, signature and framing
  for (auto _ : state) {
    auto sig = key.sign(message);
    bool ok = ed25519_verify(key.public_key(), message, *sig);
    auto ct = aead_seal(aead_key, nonce, {}, plaintext);
    auto pt = aead_open(aead_key, nonce, {}, *ct);
    if (!ok || !pt) state.SkipWithError("primitive failed");
    benchmark::DoNotOptimize(pt);
  }
}
BENCHMARK(BM_PrimitiveFloor1KiB);

class NoPsks : public PskStore {
 public:
  std::optional<SecretBytes> external_psk(BytesView) const override { return std::nullopt; }
};
const NoPsks kNoPsks;
constexpr std::uint64_t kNow = 1'700'000'000;  // within every key package's lifetime here

// A group of n members, built through the group API, in which member 0 commits and member n - 1 receives.
// The tree is made as full as a commit from member 0 can see it: after everyone is added, one member in each
// subtree on member 0's copath (leaves 1, 2, 4, ..., n/2) commits a path, so each copath node has a key of its
// own and the commit encrypts once per level. Only those members and the receiver keep a group state.
struct CommittingGroup {
  struct Member {
    SigningKey signer = SigningKey::generate();
    KeyPackageBundle bundle;
    std::optional<Group> group;
  };
  std::map<LeafIndex, Member> members;

  static KeyPackageBundle key_package(const SigningKey& signer, LeafIndex i) {
    KeyPackageOptions options;
    options.credential = Credential::basic(Bytes{'m', static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)});
    options.capabilities = default_capabilities();
    options.lifetime = Lifetime{0, UINT64_MAX};
    return create_key_package(signer, options).value();
  }

  explicit CommittingGroup(std::uint32_t n) {
    std::vector<LeafIndex> kept = {0, n - 1};
    for (LeafIndex l = 1; l < n; l *= 2) kept.push_back(l);
    for (LeafIndex l : kept) members[l].bundle = key_package(members[l].signer, l);
    Member& first = members[0];
    first.group = Group::create(Bytes(16, 0x67), first.signer, first.bundle).value();
    CommitOptions add;
    for (LeafIndex l = 1; l < n; ++l) {
      auto it = members.find(l);
      add.proposals.push_back(Proposal{Add{it != members.end() ? it->second.bundle.key_package
                                                                : key_package(SigningKey::generate(), l).key_package}});
    }
    auto created = first.group->commit(add, kNoPsks, kNow).value();
    first.group = *created.next;
    const auto welcome = std::get<Welcome>(decode<MlsMessage>(*created.welcome).value().message);
    for (auto& [l, m] : members)
      if (l != 0) m.group = Group::join(welcome, m.bundle, m.signer, kNoPsks).value();
    for (LeafIndex committer = 1; committer < n; committer *= 2) {
      CommitOptions path;
      path.force_path = true;
      auto c = members[committer].group->commit(path, kNoPsks, kNow).value();
      const auto message = decode<MlsMessage>(c.commit_message).value();
      for (auto& [l, m] : members)
        if (l != committer) m.group = m.group->handle_commit(message, kNoPsks, kNow).value();
      members[committer].group = *c.next;
    }
  }
};

// A whole commit with an update path at member 0 (the Welcome aside: no one is added) and its processing at
// the last member, framing, signatures, key schedule and state copies included.
void BM_GroupCommitAndProcess(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  CommittingGroup g(n);
  const Group& committer = *g.members[0].group;
  const Group& receiver = *g.members[n - 1].group;
  CommitOptions options;
  options.force_path = true;
  for (auto _ : state) {
    state.PauseTiming();
    Group sender = committer;  // a fresh copy each round, so the handshake ratchet stays in the receiver's window
    state.ResumeTiming();
    auto created = sender.commit(options, kNoPsks, kNow);
    if (!created) {
      state.SkipWithError("commit failed");
      break;
    }
    auto message = decode<MlsMessage>(created->commit_message);
    auto next = receiver.handle_commit(*message, kNoPsks, kNow);
    if (!next || next->epoch_authenticator() != created->next->epoch_authenticator()) {
      state.SkipWithError("commit did not process");
      break;
    }
  }
}
BENCHMARK(BM_GroupCommitAndProcess)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

// A full tree of n members (every parent node holds a key) in which leaf 0 commits an update path and the
// last leaf processes it. The Group copies aside, this is the whole of a path commit's work that depends on
// the tree: filtered direct path, fresh path keys, parent hashes, tree hash, one HPKE encryption per copath
// node, and at the receiver the merge, one decryption and the key checks up its path.
struct FullTree {
  RatchetTree tree;
  SigningKey signer = SigningKey::generate();
  TreePrivateKeys receiver_keys;
  LeafIndex receiver = 0;
  Bytes group_id = Bytes(16, 0x67);

  explicit FullTree(std::uint32_t n) {
    LeafNode leaf;
    leaf.signature_key = signer.public_key();
    leaf.credential = Credential::basic({'m'});
    leaf.capabilities.cipher_suites = {kCipherSuite};
    leaf.capabilities.credentials = {credential_type::kBasic};
    std::vector<KemKeyPair> leaf_keys;
    for (std::uint32_t i = 0; i < n; ++i) {
      auto kp = x25519_generate();
      leaf.encryption_key = kp.public_key;
      if (i == 0) {
        tree = RatchetTree(leaf);
      } else {
        tree.add_leaf(leaf);
      }
      leaf_keys.push_back(std::move(kp));
    }
    receiver = n - 1;
    std::vector<KemKeyPair> parent_keys(tree_math::node_width(n));
    for (NodeIndex p = 1; p < tree_math::node_width(n); p += 2) {
      parent_keys[p] = x25519_generate();
      tree.set_parent(p, ParentNode{parent_keys[p].public_key, {}, {}});
    }
    const NodeIndex r = tree_math::leaf_to_node(receiver);
    receiver_keys.nodes[r] = leaf_keys[receiver];
    for (NodeIndex p : tree_math::direct_path(r, n)) receiver_keys.nodes[p] = parent_keys[p];
    tree.tree_hash();  // warm the cache as a group's state would have it
  }
};

void BM_PathCommitAndProcess(benchmark::State& state) {
  FullTree f(static_cast<std::uint32_t>(state.range(0)));
  const LeafNode leaf_template = *f.tree.leaf(0);
  GroupContext ctx{kProtocolVersionMls10, kCipherSuite, f.group_id, 9, {}, Bytes(32, 4), {}};
  for (auto _ : state) {
    state.PauseTiming();
    RatchetTree sender_tree = f.tree, receiver_tree = f.tree;
    TreePrivateKeys sender_keys, receiver_keys = f.receiver_keys;
    state.ResumeTiming();

    auto created = create_path(sender_tree, 0, leaf_template, f.signer, f.group_id, sender_keys);
    ctx.tree_hash = sender_tree.tree_hash();
    const Bytes context_bytes = encode(ctx);
    auto enc = encrypt_path(sender_tree, 0, *created, {}, context_bytes);
    const Bytes wire = encode(created->path);

    auto path = decode<UpdatePath>(wire);
    auto merged = merge_path(receiver_tree, 0, *path, f.group_id);
    auto secret = decrypt_path(receiver_tree, 0, f.receiver, *path, {}, context_bytes, receiver_keys);
    if (!enc || !merged || !secret || *secret != created->commit_secret) state.SkipWithError("path failed");
  }
}
BENCHMARK(BM_PathCommitAndProcess)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratio(const std::string& path, const std::string& floor, double limit) const {
    auto p = times_.find(path), f = times_.find(floor);
    if (p == times_.end() || f == times_.end() || f->second <= 0) return;
    const double ratio = p->second / f->second;
    std::printf("%s / %s = %.2f (limit %.2f)%s\n", path.c_str(), floor.c_str(), ratio, limit,
                ratio <= limit ? "" : "  OVER LIMIT");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace mls

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  mls::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("BM_ProtectUnprotect1KiB", "BM_PrimitiveFloor1KiB", 1.5);
  reporter.print_ratio("BM_PathCommitAndProcess/1024", "BM_PathCommitAndProcess/16", 4.0);
  reporter.print_ratio("BM_GroupCommitAndProcess/1024", "BM_GroupCommitAndProcess/16", 4.0);
  benchmark::Shutdown();
  return 0;
}
