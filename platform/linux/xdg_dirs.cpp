/*
 * Finds the user's directories from environment variables, falling back to fixed places under the
 * home folder. user_dir goes one step further: it finds user-dirs.dirs through config_home, scans
 * it for one key and expands the value against home. Nothing is cached, so each call reads the
 * environment again.
 */
#include "platform/linux/xdg_dirs.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace velnor::platform::xdg {
namespace {

std::optional<std::filesystem::path> absolute_var(const char* name) {
  const char* v = std::getenv(name);
  // An empty value starts with the terminating zero, so it is refused here along with relative
  // paths.
  if (v == nullptr || v[0] != '/') return std::nullopt;
  return std::filesystem::path(v);
}

// A value of user-dirs.dirs: "$HOME/Downloads" or "/abs/path", between double quotes, with \-escapes.
std::optional<std::filesystem::path> parse_value(std::string_view v, const std::filesystem::path& home) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::nullopt;
  v = v.substr(1, v.size() - 2);
  std::string out;
  if (v.substr(0, 5) == "$HOME") {
    out = home.string();
    // Only the prefix is replaced: with home /home/u, "$HOME/Downloads" leaves "/Downloads" to be
    // appended, giving /home/u/Downloads.
    v.remove_prefix(5);
  } else if (v.empty() || v.front() != '/') {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A backslash is dropped and the character after it taken literally; a lone one at the end is
    // kept.
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out.push_back(v[i]);
  }
  return std::filesystem::path(out);
}

// The path without "." and ".." steps and without a trailing separator.
std::filesystem::path normal(const std::filesystem::path& p) {
  auto n = p.lexically_normal();
  // lexically_normal keeps a trailing separator, so "/home/u/" has no filename and is cut to
  // "/home/u". The root stays as it is.
  if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
  return n;
}

}  // namespace

std::optional<std::filesystem::path> home() { return absolute_var("HOME"); }

std::optional<std::filesystem::path> data_home() {
  if (auto v = absolute_var("XDG_DATA_HOME")) return v;
  if (auto h = home()) return *h / ".local" / "share";
  return std::nullopt;
}

std::optional<std::filesystem::path> config_home() {
  if (auto v = absolute_var("XDG_CONFIG_HOME")) return v;
  if (auto h = home()) return *h / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> user_dir(std::string_view name) {
  const auto h = home();
  const auto config = config_home();
  if (!h || !config) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs");
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  std::optional<std::filesystem::path> found;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    // The last matching line wins, even when its value does not parse and resets the result to
    // none.
    found = parse_value(std::string_view(line).substr(key.size()), *h);
  }
  // Both sides are normalised so that "$HOME/" also counts as the home folder.
  if (found && normal(*found) == normal(*h)) return std::nullopt;
  return found;
}

}  // namespace velnor::platform::xdg
