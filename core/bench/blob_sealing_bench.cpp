// Sealing and opening a 1 MiB attachment blob against a bare AES-256-GCM pass over the same bytes: the
// routines add a key, a nonce and their Base64 text, and should stay within a few percent of the cipher.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "core/keys/blob_sealing.h"
#include "crypto/aes_gcm.h"
#include "crypto/random.h"

namespace {

// 1 << 20 is 1,048,576 bytes. All four benchmarks use this size, so their throughputs can be
// compared directly.
constexpr std::size_t kBlobSize = 1 << 20;

std::vector<std::uint8_t> random_plaintext() {
  std::vector<std::uint8_t> data(kBlobSize);
  // There is no caller to report to, so a failure ends the run rather than let it measure a buffer
  // that was not filled.
  if (!velnor::crypto::random_bytes(data)) std::abort();
  return data;
}

void BM_BareAesGcmSeal(benchmark::State& state) {
  const auto data = random_plaintext();
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 12> nonce{};
  for (auto _ : state) {
    // Allocated inside the timed loop, so the baseline also pays for a fresh output buffer in each
    // iteration. The extra kGcmTagSize bytes hold the tag that follows the ciphertext.
    std::vector<std::uint8_t> out(data.size() + velnor::crypto::kGcmTagSize);
    // DoNotOptimize keeps the compiler from discarding a result that nothing else reads.
    benchmark::DoNotOptimize(velnor::crypto::aes256_gcm_seal(key, nonce, {}, data, out));
    benchmark::DoNotOptimize(out.data());
  }
  // Counts plaintext only, without the tag: 100 iterations report 104,857,600 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_SealBlob(benchmark::State& state) {
  const auto data = random_plaintext();
  for (auto _ : state) {
    auto sealed = velnor::seal_blob(data);
    benchmark::DoNotOptimize(sealed->sealed.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_BareAesGcmOpen(benchmark::State& state) {
  const auto data = random_plaintext();
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 12> nonce{};
  std::vector<std::uint8_t> sealed(data.size() + velnor::crypto::kGcmTagSize);
  // Sealed once before the loop so that only opening is timed. A failure here aborts, as the loop
  // would otherwise time rejected input.
  if (!velnor::crypto::aes256_gcm_seal(key, nonce, {}, data, sealed)) std::abort();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(data.size());
    benchmark::DoNotOptimize(velnor::crypto::aes256_gcm_open(key, nonce, {}, sealed, out));
    benchmark::DoNotOptimize(out.data());
  }
  // Uses the plaintext size and not that of `sealed`, so opening is reported on the same scale as
  // sealing.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_OpenBlob(benchmark::State& state) {
  const auto data = random_plaintext();
  // One blob is opened again and again; its key and nonce come from this single call and stay
  // outside the timing.
  const auto sealed = velnor::seal_blob(data);
  for (auto _ : state) {
    auto plain = velnor::open_blob(sealed->key, sealed->nonce, sealed->sealed);
    benchmark::DoNotOptimize(plain->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// Each bare cipher pass is registered just ahead of the routine it is the baseline for, which puts
// the two figures to compare side by side in the report.
BENCHMARK(BM_BareAesGcmSeal);
BENCHMARK(BM_SealBlob);
BENCHMARK(BM_BareAesGcmOpen);
BENCHMARK(BM_OpenBlob);

}  // namespace
