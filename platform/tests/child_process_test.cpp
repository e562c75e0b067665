/*
 * Runs real system programs to check how children are spawned, confined, awaited, killed and
 * reaped. Most tests build their options with piped() and either go through run(), which waits for
 * the end and collects the output, or hold a ChildProcess and drive it themselves. One test does
 * the same waiting inside a Boost.Asio coroutine. The programs are small and standard, so each
 * expectation rests on their known output or exit status.
 */
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "platform/process/async_child.h"
#include "platform/process/child_process.h"

namespace velnor::platform {
namespace {

using namespace std::chrono_literals;

// Pipes both output streams and leaves everything else at its default; tests change the returned
// options where they need more.
SpawnOptions piped(std::string program, std::vector<std::string> args) {
  SpawnOptions o;
  o.program = std::move(program);
  o.args = std::move(args);
  o.stdout_mode = Stdio::Pipe;
  o.stderr_mode = Stdio::Pipe;
  return o;
}

// For children expected to end by themselves. A failed spawn is recorded as a test failure and
// gives an empty RunOutput, so the caller's comparisons still run.
RunOutput run(const SpawnOptions& o) {
  auto r = run_to_exit(o, 30s);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? std::move(*r) : RunOutput{};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(ChildProcess, ChildGetsOnlyItsEnvironmentAndFolder) {
  // pwd prints the folder with symbolic links resolved, so the expected path is made canonical
  // first; otherwise a linked temporary folder would fail the comparison.
  const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::temp_directory_path());
  SpawnOptions env = piped("/usr/bin/env", {});
  env.environment = {"ONE=1", "TWO=two words"};
  EXPECT_EQ(lines(run(env).out), (std::vector<std::string>{"ONE=1", "TWO=two words"}));

  SpawnOptions pwd = piped("/bin/pwd", {});
  pwd.working_dir = folder;
  EXPECT_EQ(run(pwd).out, folder.string() + "\n");
}

TEST(ChildProcess, NoDescriptorBeyondTheThreeStreamsReachesTheChild) {
  // An inheritable descriptor of the parent's, as a library might leave one.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  // F_DUPFD takes the lowest free number from 60 up and leaves close-on-exec off, so closing just
  // the first few descriptors in the child would not pass.
  const int high = ::fcntl(leaked, F_DUPFD, 60);
  ASSERT_GE(high, 60);
  SpawnOptions ls = piped("/bin/ls", {"/proc/self/fd"});
  const auto listed = lines(run(ls).out);
  ::close(leaked);
  ::close(high);
  // ls itself holds the folder it lists open, as 3.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), (std::set<std::string>{"0", "1", "2", "3"}));
}

TEST(ChildProcess, ExitCodesAndSignalsAreTold) {
  EXPECT_EQ(run(piped("/bin/sh", {"-c", "exit 3"})).status, (ExitStatus{false, 3}));
  // $$ is the shell's own id, so the shell itself dies of the signal. The first field then is true
  // and the second holds the signal number instead of an exit code.
  EXPECT_EQ(run(piped("/bin/sh", {"-c", "kill -TERM $$"})).status, (ExitStatus{true, SIGTERM}));
  const RunOutput both = run(piped("/bin/sh", {"-c", "echo out; echo err >&2"}));
  EXPECT_EQ(both.status, (ExitStatus{false, 0}));
  EXPECT_EQ(both.out, "out\n");
  EXPECT_EQ(both.err, "err\n");
  // Standard input is /dev/null unless piped: cat ends at once.
  EXPECT_EQ(run(piped("/bin/cat", {})).status, (ExitStatus{false, 0}));
}

TEST(ChildProcess, AProgramThatCannotRunFailsWithTheSystemText) {
  auto missing = ChildProcess::spawn(piped("/nonexistent/program", {}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");

  char name[] = "/tmp/velnor-not-executable-XXXXXX";
  // mkstemp creates the file without execute permission, so the path exists but exec refuses it;
  // that tells this case from the missing file above.
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  auto refused = ChildProcess::spawn(piped(name, {}));
  ::unlink(name);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Permission denied");
}

TEST(ChildProcess, ABareNameIsSearchedOnlyWhenAskedFor) {
  SpawnOptions sh = piped("sh", {"-c", "exit 0"});
  // From the root folder a bare "sh" names no file, so the first spawn can succeed only through a
  // search of PATH.
  sh.working_dir = "/";
  EXPECT_FALSE(ChildProcess::spawn(sh));
  sh.search_path = true;
  EXPECT_EQ(run(sh).status, (ExitStatus{false, 0}));
}

TEST(ChildProcess, RunToExitKillsAChildPastItsLimit) {
  const auto started = std::chrono::steady_clock::now();
  auto r = run_to_exit(piped("/bin/sleep", {"30"}), 200ms);
  ASSERT_TRUE(r);
  // Passing the limit is not an error of the call: the result is there, but its status is empty.
  EXPECT_FALSE(r->status);
  // Well under the 30 seconds of sleep, so this holds only if the child was killed, not waited
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST(ChildProcess, RunToExitKeepsAtMostTheOutputLimit) {
  // 100000 bytes are more than a Linux pipe holds by default (65536), so head can exit with 0 only
  // if the reader goes on draining after the 1000 bytes it keeps.
  auto r = run_to_exit(piped("/bin/sh", {"-c", "head -c 100000 /dev/zero"}), 30s, 1000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, (ExitStatus{false, 0}));
  EXPECT_EQ(r->out.size(), 1000u);
}

TEST(ChildProcess, DroppingARunningChildKillsAndReapsIt) {
  // Kept outside the block to outlive the child. Signal 0 only asks whether the process exists,
  // and it succeeds for a killed but unreaped one too, so the failure at the end proves the
  // reaping as well as the kill.
  pid_t pid = 0;
  {
    auto child = ChildProcess::spawn(piped("/bin/sleep", {"30"}));
    ASSERT_TRUE(child);
    pid = child->pid();
    EXPECT_EQ(::kill(pid, 0), 0);
  }
  // Reaped: the id names no process of ours any more.
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST(ChildProcess, AKillerOutlivesItsHandleAndIsHarmlessAfterTheEnd) {
  auto child = ChildProcess::spawn(piped("/bin/sleep", {"30"}));
  ASSERT_TRUE(child);
  auto killer = child->killer();
  ASSERT_TRUE(killer);
  EXPECT_TRUE(killer->kill());
  auto status = child->reap();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{true, SIGKILL}));
  // After the reap the system may give the id to another process, so neither handle may signal it
  // any more.
  EXPECT_FALSE(killer->kill());
  EXPECT_FALSE(child->kill());
}

TEST(ChildProcess, PipesAndTheEndAreAwaitedInACoroutine) {
  namespace asio = boost::asio;
  SpawnOptions cat = piped("/bin/cat", {});
  cat.stdin_mode = Stdio::Pipe;
  auto child = ChildProcess::spawn(cat);
  ASSERT_TRUE(child);

  asio::io_context io;
  std::string echoed;
  std::optional<Result<ExitStatus, std::string>> ended;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto in = async_stream(io.get_executor(), child->take_stdin());
        auto out = async_stream(io.get_executor(), child->take_stdout());
        co_await asio::async_write(in, asio::buffer(std::string_view("hello\n")), asio::use_awaitable);
        // cat ends when its input does; without this close it would keep its output open and the
        // read below would never finish.
        in.close();
        boost::system::error_code ec;
        std::string buffer;
        // Reads until the end of the stream, which Asio reports as an error; redirecting it into
        // ec keeps the coroutine from throwing there.
        co_await asio::async_read(out, asio::dynamic_buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
        echoed = buffer;
        ended = co_await async_wait_exit(*child);
      },
      asio::detached);
  // Returns once the coroutine is done, so the locals it captures by reference outlive it.
  io.run();
  EXPECT_EQ(echoed, "hello\n");
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ(**ended, (ExitStatus{false, 0}));
}

TEST(ChildProcess, EnvironmentWithoutDropsTheNamedVariables) {
  ::setenv("VELNOR_CHILD_TEST_SECRET", "s", 1);
  ::setenv("VELNOR_CHILD_TEST_KEPT", "k", 1);
  constexpr std::string_view drop[] = {"VELNOR_CHILD_TEST_SECRET"};
  const auto env = environment_without(drop);
  ::unsetenv("VELNOR_CHILD_TEST_SECRET");
  ::unsetenv("VELNOR_CHILD_TEST_KEPT");
  // Checks that the filter is selective: an empty environment would pass the loop below but not
  // this count.
  EXPECT_EQ(std::count(env.begin(), env.end(), "VELNOR_CHILD_TEST_KEPT=k"), 1);
  for (const auto& e : env) EXPECT_NE(e.rfind("VELNOR_CHILD_TEST_SECRET=", 0), 0u);
}

}  // namespace
}  // namespace velnor::platform
