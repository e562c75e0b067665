#include "native/mls_engine/signature_checker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "mls/crypto.h"

namespace velnor::native {
namespace {

using namespace std::chrono_literals;

mls::SignatureCheck check_of(const mls::SigningKey& signer, const mls::Bytes& content, bool genuine) {
  mls::Bytes signature = signer.sign(content).value();
  if (!genuine) signature[0] ^= 0x01;
  return mls::SignatureCheck{mls::VerifyingKey(signer.public_key()), content, std::move(signature)};
}

bool eventually(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + 30s; !done();) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Each check is handed out once, with the outcome it has, whether the checker's thread ran it or the
// reader does; a check that was not queued, or was dropped by the next start, is not there.
TEST(SignatureChecker, HandsOutEachQueuedCheckOnceWithItsOutcome) {
  const mls::SigningKey signer = mls::SigningKey::generate();
  std::vector<mls::SignatureCheck> checks;
  for (int i = 0; i < 6; ++i) checks.push_back(check_of(signer, mls::Bytes(100, static_cast<std::uint8_t>(i)), i != 4));
  const mls::SignatureCheck unqueued = check_of(signer, mls::Bytes{'u'}, true);

  SignatureChecker checker;
  checker.start(checks);
  ASSERT_TRUE(eventually([&] { return checker.checks_run_ahead() >= 1; }));
  EXPECT_EQ(checker.take(unqueued), std::nullopt);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(checker.take(checks[i]), std::optional<bool>(i != 4)) << i;
  EXPECT_EQ(checker.take(checks[0]), std::nullopt) << "handed out once";

  // The same content under another signature is another check.
  mls::SignatureCheck other = checks[1];
  other.signature = signer.sign(mls::Bytes{'x'}).value();
  checker.start({checks[1]});
  EXPECT_EQ(checker.take(other), std::nullopt);
  checker.start({checks[2]});
  EXPECT_EQ(checker.take(checks[1]), std::nullopt) << "dropped by the next start";
  EXPECT_EQ(checker.take(checks[2]), std::optional<bool>(true));

  // Checks added keep those queued before them.
  checker.start({checks[3]});
  checker.add({checks[4], checks[5]});
  for (int i = 3; i < 6; ++i) EXPECT_EQ(checker.take(checks[i]), std::optional<bool>(i != 4)) << i;
}

// With one thread or several, the threads run every queued check once: no two take the same.
TEST(SignatureChecker, EveryCheckRunsOnceWithAnyNumberOfThreads) {
  const mls::SigningKey signer = mls::SigningKey::generate();
  std::vector<mls::SignatureCheck> checks;
  for (int i = 0; i < 40; ++i) checks.push_back(check_of(signer, mls::Bytes(64, static_cast<std::uint8_t>(i)), i % 7 != 3));
  for (const std::size_t threads : {std::size_t{1}, std::size_t{2}, kMaxSignatureCheckThreads}) {
    SignatureChecker checker(threads);
    EXPECT_EQ(checker.threads(), threads);
    checker.start(checks);
    ASSERT_TRUE(eventually([&] { return checker.checks_run_ahead() == checks.size(); })) << threads;
    for (std::size_t i = 0; i < checks.size(); ++i) EXPECT_EQ(checker.take(checks[i]), std::optional<bool>(i % 7 != 3));
    EXPECT_EQ(checker.checks_run_ahead(), checks.size()) << threads;
  }
}

}  // namespace
}  // namespace velnor::native
