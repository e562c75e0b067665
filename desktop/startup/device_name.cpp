/*
 * Composes a device label from what the system reports, asking through a bundle of replaceable
 * functions. A probe for Android markers comes first and picks the branch: property lookups
 * through a child process, or the first host name that qualifies. A source may answer nothing, and
 * both branches can fall back to a bare suffix, so the caller still gets a non-empty name.
 */
#include "desktop/startup/device_name.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/text.h"

extern char** environ;

namespace velnor::desktop {

namespace {

// The family of the system the program runs on.
constexpr std::string_view kOsFamily = "linux";

constexpr std::string_view kLocalhost = "localhost";
// A getprop answer is one short line; more than this is not read.
constexpr std::size_t kProgramOutputLimit = 64 * 1024;

std::optional<std::string> valid_text(std::string text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> gethostname_text() {
  char buf[256] = {};
  // The size passed leaves out the last byte, which stays zero, so the text is terminated even if
  // a long name is cut.
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  return valid_text(buf);
}

std::optional<std::string> node_name_text() {
  struct utsname u {};
  if (::uname(&u) != 0) return std::nullopt;
  return valid_text(u.nodename);
}

std::optional<std::string> run_program(const std::string& program, const std::string& arg) {
  int fds[2];
  // Close-on-exec keeps the child from holding the pipe's own ends; the copy that dup2 makes as
  // descriptor 1 stays open across the exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  // End of file can arrive only because the parent's write end is already closed. Output past the
  // limit is still read but dropped, so the child does not block on a full pipe. The limit is
  // checked before an append, so the result can pass it by less than one buffer.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.size() < kProgramOutputLimit) out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return out;
}

// The trimmed candidate when it qualifies as a host name.
std::optional<std::string> host_name(const std::optional<std::string>& candidate) {
  if (!candidate) return std::nullopt;
  const std::string_view t = trim(*candidate);
  if (t.empty() || t == kLocalhost) return std::nullopt;
  return std::string(t);
}

bool android_like(const DeviceNameSources& s) {
  return s.env("ANDROID_ROOT").has_value() || s.env("ANDROID_DATA").has_value() ||
         s.exists("/system/build.prop");
}

std::string android_device_name(const DeviceNameSources& s) {
  for (const char* property : {"ro.product.marketing_name", "ro.product.model"}) {
    for (const char* program : {"getprop", "/system/bin/getprop"}) {
      auto out = s.run(program, property);
      if (!out) continue;
      // Kept in a named string because the trimmed view points into it. An empty answer moves on
      // to the next program, then to the next property.
      const std::string text = utf8_lossy(*out);
      if (const std::string_view value = trim(text); !value.empty())
        return fmt::format("{} · {}", value, kAndroidDeviceSuffix);
    }
  }
  return std::string(kAndroidDeviceSuffix);
}

}  // namespace

DeviceNameSources DeviceNameSources::system() {
  DeviceNameSources s;
  s.env = [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return valid_text(v);
  };
  s.exists = [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
  };
  s.dns_host_name = gethostname_text;
  s.physical_dns_host_name = node_name_text;
  s.run = run_program;
  return s;
}

// If the first query gives "localhost" and the node name is "mill", the result is "mill · Velnor
// Desktop".
std::string default_device_name(const DeviceNameSources& s) {
  if (android_like(s)) return android_device_name(s);
  std::optional<std::string> first = s.dns_host_name();
  if (!first) first = s.physical_dns_host_name();
  // Used only when both queries give nothing. It differs from "localhost" in case, so it passes
  // host_name() and HOSTNAME is not asked.
  if (!first) first = "LocalHost";
  std::optional<std::string> name = host_name(first);
  if (!name) name = host_name(s.physical_dns_host_name());
  if (!name) name = host_name(s.env("HOSTNAME"));
  if (!name) return std::string(kDesktopDeviceSuffix);
  return fmt::format("{} · {}", *name, kDesktopDeviceSuffix);
}

std::string shell_version_text(std::string_view window_layer) {
  return fmt::format("shell: {} on {}\n", window_layer, kOsFamily);
}

}  // namespace velnor::desktop
