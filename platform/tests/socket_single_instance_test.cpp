/*
 * Runs several instances inside one process against a socket in a temporary folder and checks
 * which becomes primary and what reaches its handler. Work that an instance posts is queued on the
 * fake loop, so handlers run when the test drains it: wait for work, drain, then look at the
 * result. Two tests open raw sockets to play a dead instance and a misbehaving peer.
 */
#include "platform/linux/socket_single_instance.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/lifecycle/fake_lifecycle.h"

namespace velnor::platform {
namespace {

class SocketSingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velnor-instance-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Left uncreated by the fixture: acquire makes it, or a test prepares it with the wrong mode
  // first.
  std::filesystem::path folder() const { return root_ / "app"; }
  SocketSingleInstance make() {
    return SocketSingleInstance(folder(), [this](std::function<void()> work) { loop_.post(std::move(work)); });
  }

  std::filesystem::path root_;
  FakeLifecycle loop_;
};

TEST_F(SocketSingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheFirst) {
  std::vector<SecondLaunch> seen;
  auto first = make();
  ASSERT_EQ(first.acquire({"velnor-desktop"}, [&](SecondLaunch l) { seen.push_back(std::move(l)); }),
            SingleInstance::Role::Primary);
  struct stat st {};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  // The folder did not exist before, so this is the mode that acquire gave it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto second = make();
  // The explicit length keeps the NUL byte in the last argument; built from the literal alone, the
  // string would end at once. Spaces and NULs must both survive the transfer.
  EXPECT_EQ(second.acquire({"velnor-desktop", "velnor://msg/a b", std::string("\0x", 2)}, [](SecondLaunch) {}),
            SingleInstance::Role::Forwarded);
  ASSERT_TRUE(loop_.wait_for_work());
  loop_.drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].args, (std::vector<std::string>{"velnor-desktop", "velnor://msg/a b", std::string("\0x", 2)}));
  EXPECT_EQ(seen[0].cwd, std::filesystem::current_path());
}

TEST_F(SocketSingleInstanceTest, ASocketLeftByAnEndedInstanceIsTakenOver) {
  {
    auto ended = make();
    ASSERT_EQ(ended.acquire({"a"}, [](SecondLaunch) {}), SingleInstance::Role::Primary);
  }
  // A socket file that nobody listens on.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (folder() / "instance.sock").string();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // bind fails when the path exists, so this also shows that the ended instance removed its socket
  // file. Closing the descriptor afterwards leaves the new file in place.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  auto next = make();
  EXPECT_EQ(next.acquire({"b"}, [](SecondLaunch) {}), SingleInstance::Role::Primary);
}

TEST_F(SocketSingleInstanceTest, GarbageFromAPeerIsDropped) {
  int calls = 0;
  auto first = make();
  ASSERT_EQ(first.acquire({"a"}, [&](SecondLaunch) { ++calls; }), SingleInstance::Role::Primary);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (folder() / "instance.sock").string();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // sizeof counts the terminating NUL too, so 14 bytes are sent.
  const char garbage[] = "\xff\xff\xff\xff trailing";
  ASSERT_GT(::send(fd, garbage, sizeof garbage, 0), 0);
  ::shutdown(fd, SHUT_WR);
  char byte;
  (void)::recv(fd, &byte, 1, 0);  // returns once the instance has closed its side
  ::close(fd);
  // A well-formed launch after it still arrives, and it is the only one.
  auto second = make();
  ASSERT_EQ(second.acquire({"b"}, [](SecondLaunch) {}), SingleInstance::Role::Forwarded);
  ASSERT_TRUE(loop_.wait_for_work());
  loop_.drain();
  // The garbage was dealt with before the second launch, so a call made for it would raise the
  // count to 2.
  EXPECT_EQ(calls, 1);
}

TEST_F(SocketSingleInstanceTest, AFolderOpenToOthersIsRefused) {
  ASSERT_EQ(::mkdir(folder().c_str(), 0755), 0);
  // The umask can narrow the mode given to mkdir, so it is set again explicitly.
  ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
  auto instance = make();
  const auto role = instance.acquire({"a"}, [](SecondLaunch) {});
  ASSERT_FALSE(role.has_value());
  EXPECT_NE(role.error().find("open to other users"), std::string::npos);
  std::filesystem::remove(folder());
  // The link leads to a folder that mkdtemp made with mode 0700, so the refusal here comes from
  // the link and not from the permissions.
  std::filesystem::create_directory_symlink(root_, folder());
  EXPECT_FALSE(make().acquire({"a"}, [](SecondLaunch) {}).has_value());
}

}  // namespace
}  // namespace velnor::platform
