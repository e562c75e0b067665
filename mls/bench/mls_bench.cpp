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
    auto verified = verify_content(std::move(*opened), g.context, g.alice.public_key());
    if (!verified) state.SkipWithError("message did not verify");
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
  benchmark::Shutdown();
  return 0;
}
