/*
 * Finds a working agent file and works out how to start it. The search builds a list of candidate
 * paths, resolves each existing file to a launch (looking behind npm batch shims), runs it with
 * the version argument and stops at the first usable answer. Resolving and spawning are separate
 * steps that the self-test uses too, so both runs start the agent in the same way. Failures along
 * the way are not reported one by one: they lead to the next candidate, or to a less specific
 * launch.
 */
#include "desktop/assistant/cli_discovery.h"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/files/file_names.h"
#include "native/sqlcipher/whole_file.h"

namespace velnor::desktop {

namespace fs = std::filesystem;

namespace {

// The names tried in each PATH folder, in order.
constexpr std::string_view kPathNames[] = {"claude.exe", "claude.cmd", "claude"};
// The fixed places, in order; those that are not absolute here lie under the home folder.
constexpr std::string_view kFixedPlaces[] = {
    ".local/bin/claude",      ".claude/local/claude",    ".bun/bin/claude",
    ".volta/bin/claude",      ".npm-global/bin/claude",  "/opt/homebrew/bin/claude",
    "/usr/local/bin/claude",  "/usr/bin/claude",         "AppData/Roaming/npm/claude",
    "C:/Program Files/nodejs/claude",
};
// Beside an npm shim: its package, the package's native program and script, and Node.js.
constexpr std::string_view kNpmPackage = "node_modules/@anthropic-ai/claude-code";
constexpr std::string_view kNodeNames[] = {"node.exe", "node"};
constexpr std::string_view kBareNode = "node";
// A shim larger than this is no npm shim.
constexpr std::size_t kShimReadLimit = 64 * 1024;

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// file. Symbolic links are followed, so a link to a regular file passes.
bool is_cli_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The extension without its dot, when it is valid UTF-8 and has exactly three characters, lower-cased.
std::optional<std::string> cli_three_letter_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext.empty()) return std::nullopt;
  ext.erase(0, 1);
  if (!is_valid_utf8(ext) || count_scalars(ext) != 3) return std::nullopt;
  return ascii_lower(ext);
}

// The last component of a shim's piece, after its last backslash or slash.
std::string_view shim_last_component(std::string_view piece) {
  const auto cut = piece.find_last_of("\\/");
  return cut == std::string_view::npos ? piece : piece.substr(cut + 1);
}

bool shim_piece_ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The first quoted piece of the shim that names a script or a program other than Node.js itself: the text
// between the first and second double quote of a line, the third and fourth, ..., or after an unpaired one.
std::optional<std::string> shim_reference(std::string_view shim) {
  // Each pass cuts one line off the front, so a last line without a line feed is still examined. A
  // trailing carriage return is dropped as well, since batch files usually end their lines with CR
  // LF.
  while (!shim.empty()) {
    const auto eol = shim.find('\n');
    std::string_view line = shim.substr(0, eol);
    shim = eol == std::string_view::npos ? std::string_view() : shim.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t index = 0;
    for (std::size_t start = 0;; ++index) {
      // Pieces are numbered from 0 and the odd ones lie inside quotes. For the line
      // "%dp0%\node.exe" "%dp0%\cli.js" %* piece 0 is empty, piece 1 is node.exe and is passed
      // over, piece 2 is a space, and piece 3 is returned.
      const auto quote = line.find('"', start);
      const std::string_view piece = line.substr(start, quote == std::string_view::npos ? std::string_view::npos : quote - start);
      if (index % 2 == 1) {
        const std::string lower = ascii_lower(piece);
        const std::string last = ascii_lower(shim_last_component(piece));
        if ((shim_piece_ends_with(lower, ".js") || shim_piece_ends_with(lower, ".exe")) && last != "node" && last != "node.exe")
          return std::string(piece);
      }
      if (quote == std::string_view::npos) break;
      start = quote + 1;
    }
  }
  return std::nullopt;
}

// The shim's reference as a path: one relative to the shim's own folder ("%dp0%" or "%~dp0" first) joins
// onto it, with its backslashes as separators; any other is taken as it stands.
fs::path expand_reference(const std::string& piece, const fs::path& dir) {
  // Both prefixes are five characters long, so one cut serves for either. In the folder /opt/bin,
  // the piece %~dp0\lib\cli.js becomes /opt/bin/lib/cli.js.
  const std::string_view head = std::string_view(piece).substr(0, 5);
  if (head != "%dp0%" && head != "%~dp0") return fs::path(piece);
  std::string rest = piece.substr(5);
  // The leading separators have to go: joining a path that starts with a slash would replace the
  // folder instead of extending it.
  rest.erase(0, rest.find_first_not_of("\\/"));
  for (char& c : rest)
    if (c == '\\') c = '/';
  return dir / rest;
}

std::optional<std::string> read_npm_shim(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // The size is checked before the read, so a large file that merely has a batch extension is
  // never loaded into memory.
  if (ec || size > kShimReadLimit) return std::nullopt;
  auto bytes = native::read_whole_file(path);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// The trimmed standard output of a "--version" run that exited with 0, when it is not empty.
std::optional<std::string> cli_version_answer(const platform::RunOutput& run) {
  // A run without a status did not end by itself, and a signalled one has a signal number in code,
  // so both are ruled out before code is compared with 0.
  if (!run.status || run.status->signaled || run.status->code != 0) return std::nullopt;
  std::string text(trim(utf8_lossy(run.out)));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

CliSearchEnvironment CliSearchEnvironment::from_process() {
  CliSearchEnvironment env;
  if (const char* p = std::getenv("PATH")) env.path = p;
  // HOME wins as soon as it is set, even when it is empty; USERPROFILE is not consulted then, and
  // cli_candidates goes without a home folder.
  if (const char* h = std::getenv("HOME")) env.home = h;
  else if (const char* u = std::getenv("USERPROFILE")) env.home = u;
  return env;
}

void push_exe_cmd_variants(std::vector<fs::path>& list, const fs::path& path) {
  // The extension is replaced on a copy, so the path itself stays intact for the last entry:
  // bin/claude gives bin/claude.exe, bin/claude.cmd and bin/claude.
  list.push_back(fs::path(path).replace_extension("exe"));
  list.push_back(fs::path(path).replace_extension("cmd"));
  list.push_back(path);
}

std::vector<fs::path> cli_candidates(std::string_view cli_path, const CliSearchEnvironment& env) {
  const std::string_view configured = trim(cli_path);
  // A configured path rules out the automatic search altogether, so a wrong setting is reported as
  // such and not hidden by another installation.
  if (!configured.empty()) return {fs::path(std::string(configured))};
  std::vector<fs::path> list;
  if (env.path) {
    std::string_view rest = *env.path;
    for (;;) {
      const auto colon = rest.find(':');
      // For the last entry colon is npos, and substr then takes all that is left. An empty PATH
      // gives one empty entry, which is not absolute and adds nothing.
      const fs::path dir(std::string(rest.substr(0, colon)));
      if (dir.is_absolute())
        for (std::string_view name : kPathNames) list.push_back(dir / name);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::optional<fs::path> home;
  if (env.home && fs::path(*env.home).is_absolute()) home = fs::path(*env.home);
  for (std::string_view place : kFixedPlaces) {
    const fs::path p{std::string(place)};
    if (p.is_absolute()) push_exe_cmd_variants(list, p);
    else if (home) push_exe_cmd_variants(list, *home / p);
  }
  return list;
}

CliLaunch resolve_cli_launch(const fs::path& path) {
  const CliLaunch itself{path, {}, false};
  if (!is_batch_script(path.string()) || !path.has_filename()) return itself;
  const fs::path dir = path.parent_path();
  const fs::path package = dir / std::string(kNpmPackage);

  std::optional<fs::path> target;
  // What the shim itself names comes first, but only when that file exists. An unreadable shim,
  // one without a usable reference or one naming a missing file falls through to the package
  // folder beside it.
  if (const auto shim = read_npm_shim(path)) {
    if (const auto piece = shim_reference(*shim)) {
      fs::path named = expand_reference(*piece, dir);
      if (is_cli_file(named)) target = std::move(named);
    }
  }
  if (!target) {
    // The native program is preferred to the script, as it needs no Node.js.
    for (const fs::path& p : {package / "bin" / "claude.exe", package / "cli.js"}) {
      if (is_cli_file(p)) {
        target = p;
        break;
      }
    }
  }
  if (!target) return itself;
  // An exe target is started directly. Any other target is taken for a script and becomes the
  // first argument of Node.js, preferably the one in the shim's own folder.
  if (cli_three_letter_extension(*target) == "exe") return CliLaunch{*target, {}, false};
  for (std::string_view node : kNodeNames) {
    if (is_cli_file(dir / node)) return CliLaunch{dir / node, {*target}, false};
  }
  // With no Node.js beside the shim, the bare name is left to the PATH lookup, which is why this
  // is the one launch with search_path set.
  return CliLaunch{fs::path(std::string(kBareNode)), {*target}, true};
}

std::vector<std::string> cli_child_environment() { return platform::environment_without(kSecretVariables); }

platform::SpawnOptions cli_spawn_options(const CliLaunch& launch, std::span<const std::string> args) {
  platform::SpawnOptions o;
  o.program = launch.program.string();
  o.search_path = launch.search_path;
  // The launch's own arguments must come first: Node.js takes the script from the first position
  // and hands what follows to it.
  for (const auto& a : launch.args) o.args.push_back(a.string());
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.environment = cli_child_environment();
  return o;
}

CliProbe find_claude_cli(std::string_view cli_path, const CliSearchEnvironment& env, const CliLimits& limits) {
  const bool configured = !trim(cli_path).empty();
  const std::vector<fs::path> candidates = cli_candidates(cli_path, env);
  static const std::string kVersionArg[] = {"--version"};
  for (const fs::path& candidate : candidates) {
    if (!is_cli_file(candidate)) continue;
    platform::SpawnOptions o = cli_spawn_options(resolve_cli_launch(candidate), kVersionArg);
    o.stdout_mode = platform::Stdio::Pipe;
    o.stderr_mode = platform::Stdio::Pipe;
    auto run = platform::run_to_exit(o, limits.version);
    // A failed start, a run past its limit and an unusable answer all move on to the next
    // candidate. The limit applies to each run, so with the default of 10 seconds three hanging
    // candidates can hold the thread for about 30 seconds.
    if (!run) continue;
    auto version = cli_version_answer(*run);
    if (!version) continue;
    // The path reported is the candidate, not the program it resolved to, so a later run has to
    // pass it through resolve_cli_launch again, as run_cli_self_test does.
    return CliProbe{utf8_lossy(candidate.string()), std::move(*version), true,
                    std::string(configured ? kCliSourceConfigured : kCliSourceFound), ""};
  }
  // The count in the automatic text is that of the paths listed, whether or not a file exists
  // there. Two absolute PATH folders and a usable home folder give 2 * 3 + 10 * 3 = 36.
  CliProbe none;
  none.detail =
      configured
          ? fmt::format("{} is not an executable Claude CLI (it did not answer --version).", cli_path)
          : fmt::format("No `claude` binary answered --version ({} locations tried, including PATH, ~/.local/bin and "
                        "the Homebrew prefixes). Install the CLI, or set its full path below \u2014 a Mac app launched "
                        "from the Dock does not inherit your shell's PATH.",
                        candidates.size());
  return none;
}

std::string exit_code_text(std::uint32_t code) {
  // Codes with the top bit set are easier to recognise in hexadecimal: 0xC0000005 is shown as
  // 0xc0000005, while 1 stays 1.
  if ((code & 0x80000000u) != 0) return fmt::format("exit code: 0x{:x}", code);
  return fmt::format("exit code: {}", code);
}

std::string exit_status_text(const platform::ExitStatus& status) {
  if (status.signaled) return fmt::format("signal: {}", status.code);
  // The conversion to unsigned makes a negative code take the hexadecimal form: -1 becomes
  // 0xffffffff.
  return exit_code_text(static_cast<std::uint32_t>(status.code));
}

}  // namespace velnor::desktop
