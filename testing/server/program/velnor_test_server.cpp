// velnor-test-server: the protocol test server as a program. Listens on 127.0.0.1 (port 8080 and path /ws
// unless told otherwise), prints the URL it listens on, and stops on SIGINT or SIGTERM.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/system/system_error.hpp>

#include "testing/server/router.h"
#include "testing/server/ws_door.h"

namespace {

// Printed with fputs through data(), which relies on the terminating zero of the string literal.
// Text built another way would need a terminator of its own.
constexpr std::string_view kUsage =
    "usage: velnor-test-server [--port N] [--path /ws] [--posture TEXT] [--org-admin USER]... [--tls [--ca-out FILE]]\n"
    "                          [link faults]\n"
    "  --port N        the port on 127.0.0.1 (default 8080; 0 picks a free one)\n"
    "  --path P        the path of the WebSocket endpoint (default /ws)\n"
    "  --posture TEXT  the posture announced in the server hello (default \"default\")\n"
    "  --org-admin U   U administers the organisation (as a server's own configuration names its admins)\n"
    "  --tls           wss with a certificate signed by a test CA made at start\n"
    "  --ca-out FILE   writes that CA's certificate (PEM) to FILE\n"
    "link faults, each a chance from 0 to 1 (default 0) drawn from a generator seeded with --fault-seed:\n"
    "  --cut-mid-frame P   per stream frame: the connection ends in the middle of the frame\n"
    "  --end-mid-burst P   per stream frame: the connection ends right after it\n"
    "  --drop-verdict P    per accepted commit: the committer's connection ends where the verdict would go\n"
    "  --duplicate P       per stream frame: it is sent twice\n"
    "  --reorder P         per application message: it goes after the device's next application message\n"
    "  --fault-seed N      the generator's seed (default 1)\n";

// What parse() fills from the command line. A field whose option is absent keeps its default here,
// except the port, which parse() sets itself. An empty ca_out means that no certificate file was
// asked for.
struct Args {
  velnor::test_server::WsDoorOptions door;
  std::string posture = "default";
  std::vector<std::string> org_admins;
  std::string ca_out;
  velnor::test_server::LinkFaults faults;
};

// Takes the value only when the whole text is one number: "0.5x" fails because parsing stops
// before the x, and NaN fails both comparisons. `out` may already hold a refused value such as
// 1.5, so a caller must give up on false.
bool chance(std::string_view v, double& out) {
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc{} && end == v.data() + v.size() && out >= 0 && out <= 1;
}

/// The link fault an option names, if it names one.
double velnor::test_server::LinkFaults::*fault_option(std::string_view a) {
  using F = velnor::test_server::LinkFaults;
  // Answers with a pointer to member, so that one branch of parse() can store the value of any of
  // these options. Null means that `a` names no fault.
  if (a == "--cut-mid-frame") return &F::cut_mid_frame;
  if (a == "--end-mid-burst") return &F::end_after_frame;
  if (a == "--drop-verdict") return &F::drop_verdict;
  if (a == "--duplicate") return &F::duplicate;
  if (a == "--reorder") return &F::reorder;
  return nullptr;
}

// Each branch that takes a value tests has_value, so an option missing its value at the end of the
// line falls through to the final else and is refused. The next argument is taken as it stands,
// even when it starts with "--". A repeated option overrides the earlier one, but --org-admin adds
// to the list.
bool parse(int argc, char** argv, Args& args) {
  args.door.port = 8080;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--tls") {
      args.door.tls = true;
    } else if (a == "--port" && has_value) {
      const std::string_view v = argv[++i];
      unsigned port = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      // The port is read as unsigned and checked before it is narrowed: 70000 is refused here,
      // where the cast alone would turn it into 4464.
      if (ec != std::errc{} || end != v.data() + v.size() || port > 65535) return false;
      args.door.port = static_cast<std::uint16_t>(port);
    } else if (a == "--path" && has_value) {
      args.door.path = argv[++i];
      // The empty test must come first, as front() on an empty string is undefined.
      if (args.door.path.empty() || args.door.path.front() != '/') return false;
    } else if (a == "--posture" && has_value) {
      args.posture = argv[++i];
    } else if (a == "--org-admin" && has_value) {
      args.org_admins.emplace_back(argv[++i]);
    } else if (a == "--ca-out" && has_value) {
      args.ca_out = argv[++i];
    } else if (auto fault = fault_option(a); fault && has_value) {
      if (!chance(argv[++i], args.faults.*fault)) return false;
    } else if (a == "--fault-seed" && has_value) {
      const std::string_view v = argv[++i];
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), args.faults.seed);
      if (ec != std::errc{} || end != v.data() + v.size()) return false;
    } else {
      return false;
    }
  }
  // Checked after the loop so that --ca-out and --tls may come in either order.
  return args.ca_out.empty() || args.door.tls;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  // Exit status 2 means a bad command line, 1 a failure to listen or to write the certificate.
  if (!parse(argc, argv, args)) {
    std::fputs(kUsage.data(), stderr);
    return 2;
  }
  velnor::test_server::RouterOptions options;
  options.posture = args.posture;
  options.org_admins = args.org_admins;
  options.faults = args.faults;
  auto router = std::make_shared<velnor::test_server::Router>(options);
  std::unique_ptr<velnor::test_server::WsDoor> door;
  try {
    door = std::make_unique<velnor::test_server::WsDoor>(router, args.door);
  } catch (const boost::system::system_error& e) {
    std::fprintf(stderr, "velnor-test-server: cannot listen on 127.0.0.1:%u (%s)\n", unsigned{args.door.port},
                 e.code().message().c_str());
    return 1;
  }
  // Written before the URL is printed, so whoever waits for that line finds the certificate
  // already in place.
  if (!args.ca_out.empty()) {
    std::ofstream out(args.ca_out, std::ios::binary | std::ios::trunc);
    out << door->ca_pem();
    // The flush pushes out buffered text, so a full disk shows here. A file that could not be
    // opened fails the same test.
    if (!out.flush()) {
      std::fprintf(stderr, "velnor-test-server: cannot write the CA certificate to %s\n", args.ca_out.c_str());
      return 1;
    }
  }
  std::printf("velnor-test-server listening on %s\n", door->url().c_str());
  // Standard output into a pipe is usually buffered in full; without the flush a waiting parent
  // would not see the URL while the server runs.
  std::fflush(stdout);

  // The door is not given this io_context: it carries only the wait for a signal. Once that single
  // wait completes, no work is left and run() returns.
  boost::asio::io_context io;
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  int stopped_by = 0;
  signals.async_wait([&](const boost::system::error_code& ec, int signal) {
    if (!ec) stopped_by = signal;
  });
  io.run();
  door->stop();
  std::printf("velnor-test-server stopped (signal %d)\n", stopped_by);
  return 0;
}
