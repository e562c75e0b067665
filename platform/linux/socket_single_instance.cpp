/*
 * Decides whether this launch is the primary one by trying to connect to the socket before
 * listening on it. If the connection succeeds, the arguments and working directory are encoded,
 * sent, and the launch reports Forwarded. Otherwise it binds the socket and starts a thread in
 * serve, which checks, reads and decodes one peer at a time and posts each launch to the event
 * loop. The destructor stops that thread before it gives up the listener.
 */
#include "platform/linux/socket_single_instance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace velnor::platform {
namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Creates the folder, or checks the one that is there: a real directory of this user with mode 0700.
PlatformResult<void> private_folder(const std::filesystem::path& folder) {
  // An existing folder is no failure here; it has to pass the checks below instead.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return unexpected(errno_text("mkdir"));
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a directory fails the directory test.
  if (::lstat(folder.c_str(), &st) != 0) return unexpected(errno_text("lstat"));
  if (!S_ISDIR(st.st_mode)) return unexpected("the single-instance folder is not a directory: " + folder.string());
  if (st.st_uid != ::getuid()) return unexpected("the single-instance folder belongs to another user: " + folder.string());
  // Any group or other bit refuses the folder: 0750 & 077 is 050, while 0700 & 077 is 0.
  if ((st.st_mode & 077) != 0) return unexpected("the single-instance folder is open to other users: " + folder.string());
  return {};
}

PlatformResult<sockaddr_un> address_of(const std::filesystem::path& socket_path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  // A path of exactly the array's size is refused as well, since the copy below needs one more
  // byte for the terminating zero.
  if (path.size() >= sizeof(addr.sun_path)) return unexpected("the single-instance socket path is too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

void put_u32(std::string& out, std::uint32_t v) {
  // Highest byte first: 258 becomes 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The message: the number of arguments, then each argument and the working directory, each as a 32-bit
// big-endian length and its bytes.
std::string encode(const std::vector<std::string>& args, const std::string& cwd) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(args.size()));
  for (const auto& a : args) {
    put_u32(out, static_cast<std::uint32_t>(a.size()));
    out += a;
  }
  put_u32(out, static_cast<std::uint32_t>(cwd.size()));
  out += cwd;
  return out;
}

// Reads the fields from the front of `in`, which shrinks with each one. A length beyond the
// remaining bytes, too many arguments or bytes left over at the end make the whole message
// invalid. The argument "a" with the directory "/" takes 4 + 4 + 1 + 4 + 1 = 14 bytes.
std::optional<SecondLaunch> decode(std::string_view in) {
  const auto take_u32 = [&](std::uint32_t& v) {
    if (in.size() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[i]);
    in.remove_prefix(4);
    return true;
  };
  const auto take_text = [&](std::string& out) {
    std::uint32_t n = 0;
    if (!take_u32(n) || n > in.size()) return false;
    out.assign(in.substr(0, n));
    in.remove_prefix(n);
    return true;
  };
  std::uint32_t count = 0;
  // The count is checked before the resize, so a message of a few bytes cannot ask for a huge
  // list.
  if (!take_u32(count) || count > SocketSingleInstance::kMaxArgs) return std::nullopt;
  SecondLaunch launch;
  launch.args.resize(count);
  for (auto& a : launch.args)
    if (!take_text(a)) return std::nullopt;
  std::string cwd;
  if (!take_text(cwd) || !in.empty()) return std::nullopt;
  launch.cwd = cwd;
  return launch;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // With MSG_NOSIGNAL a peer that has closed gives an error here; otherwise SIGPIPE would end
    // the process by default.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes its side, at most `limit` bytes; none when the peer sends more.
std::optional<std::string> read_all(int fd, std::size_t limit) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // A receive timeout set on the socket also ends here, and the partial text is dropped.
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    // Tested before the append, so `out` does not grow past the limit; exactly `limit` bytes still
    // pass.
    if (out.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Owns one descriptor and closes it on scope exit, which covers the early returns and `continue`
// paths below. A negative value means there is nothing to close.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives the descriptor to the caller; the destructor then finds -1 and leaves it open.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

SocketSingleInstance::SocketSingleInstance(std::filesystem::path folder,
                                           std::function<void(std::function<void()>)> post)
    : folder_(std::move(folder)), post_(std::move(post)) {}

// The order matters: the flag is set, the shutdown wakes a blocked accept4, and the join waits for
// the thread. Only then is the listener closed, since its number could otherwise be reused while
// the thread still passes it to accept4. A forwarded launch has no listener and so leaves the
// primary's socket file alone.
SocketSingleInstance::~SocketSingleInstance() {
  stopping_ = true;
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  if (server_.joinable()) server_.join();
  if (listener_ >= 0) {
    ::close(listener_);
    std::error_code ignored;
    std::filesystem::remove(folder_ / "instance.sock", ignored);
  }
}

std::filesystem::path SocketSingleInstance::default_folder(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative or empty value does not count, and the user id in the fallback name keeps users
  // apart in the shared /tmp.
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / std::string(identifier);
  return std::filesystem::path("/tmp") / (std::string(identifier) + "-" + std::to_string(::getuid()));
}

PlatformResult<SingleInstance::Role> SocketSingleInstance::acquire(std::vector<std::string> args,
                                                                   std::function<void(SecondLaunch)> on_second_launch) {
  if (auto r = private_folder(folder_); !r) return unexpected(r.error());
  const auto socket_path = folder_ / "instance.sock";
  auto addr = address_of(socket_path);
  if (!addr) return unexpected(addr.error());
  std::error_code cwd_error;
  // When the directory cannot be read, the path is empty and the launch is still handed over.
  const std::string cwd = std::filesystem::current_path(cwd_error).string();

  for (int attempt = 0; attempt < 2; ++attempt) {
    // A running instance answers the connection: hand the launch over.
    Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) return unexpected(errno_text("socket"));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      if (!write_all(client.get(), encode(args, cwd))) return unexpected(errno_text("send"));
      ::shutdown(client.get(), SHUT_WR);
      // No reply is read: Forwarded says that the message was sent, not that the primary has
      // accepted it.
      return Role::Forwarded;
    }
    // ENOENT means there is no socket file, ECONNREFUSED that nobody listens on it. Other errors
    // return before the file is removed.
    if (errno != ECONNREFUSED && errno != ENOENT) return unexpected(errno_text("connect"));

    // Nobody listens: a socket file left by an ended instance is removed, and this one listens.
    ::unlink(socket_path.c_str());
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) return unexpected(errno_text("socket"));
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
      // Both descriptors close here, and the second attempt begins again with a connect. Losing
      // the bind twice ends in the error after the loop.
      if (errno == EADDRINUSE) continue;  // another launch won the race: connect to it
      return unexpected(errno_text("bind"));
    }
    if (::listen(listener.get(), 8) != 0) return unexpected(errno_text("listen"));
    // Set before the thread starts, because serve reads listener_ without a lock.
    listener_ = listener.release();
    server_ = std::thread([this, cb = std::move(on_second_launch)]() mutable { serve(std::move(cb)); });
    return Role::Primary;
  }
  return unexpected(std::string("another instance is starting"));
}

// Runs on server_. A peer that fails a check is dropped and the loop goes on, so one bad
// connection does not end the service.
void SocketSingleInstance::serve(std::function<void(SecondLaunch)> on_second_launch) {
  while (!stopping_) {
    Fd peer(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listener was shut down
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) continue;
    // Each receive waits at most two seconds, so a silent peer does not block the launches behind
    // it for ever.
    const timeval limit{2, 0};
    ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const auto message = read_all(peer.get(), kMaxMessage);
    if (!message) continue;
    auto launch = decode(*message);
    if (!launch) continue;
    // The callback is copied because later launches need it again; the launch itself is moved.
    post_([cb = on_second_launch, launch = std::move(*launch)]() mutable { cb(std::move(launch)); });
  }
}

}  // namespace velnor::platform
