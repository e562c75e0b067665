/*
 * Registers a scheme by writing the program's desktop entry and then naming that entry in
 * mimeapps.list, and picks links out of argument lists. The launch arguments are fixed at
 * construction, while those of a second launch arrive through handle_second_launch, which passes a
 * link on to the listener set by on_new_urls. The listener is the one member that changes, and
 * mutex_ guards it.
 */
#include "platform/linux/xdg_deep_links.h"

#include <fstream>
#include <sstream>

#include "platform/linux/desktop_entry.h"
#include "platform/linux/xdg_dirs.h"
#include "platform/url_scheme.h"

namespace velnor::platform {

XdgDeepLinks::XdgDeepLinks(std::string identifier, std::string product_name, std::filesystem::path program,
                           std::vector<std::string> schemes, std::vector<std::string> launch_args)
    : identifier_(std::move(identifier)),
      product_name_(std::move(product_name)),
      program_(std::move(program)),
      schemes_(std::move(schemes)),
      launch_args_(std::move(launch_args)) {}

PlatformResult<std::optional<std::vector<std::string>>> XdgDeepLinks::current() {
  std::vector<std::string> links;
  // No link gives an empty list rather than an empty optional. The arguments are const, so
  // repeated calls search the same input.
  if (auto link = link_in_args(launch_args_, schemes_)) links.push_back(std::move(*link));
  return std::optional<std::vector<std::string>>(std::move(links));
}

// Copies the text line by line and writes the entry at the first of three places: over the
// existing key, before the header that ends the section, or at the end of the text.
std::string set_ini_key(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
  const std::string header = "[" + std::string(section) + "]";
  const std::string entry = std::string(key) + "=" + std::string(value);
  std::istringstream in{std::string(text)};
  std::string out;
  bool in_section = false, seen_section = false, done = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() == '[') {
      // Another header ends the section, so a missing key has to go in before it. With "[A]",
      // "x=1", "[B]", setting y in A puts y after x=1; any later and it would belong to B.
      if (in_section && !done) {
        out += entry + "\n";
        done = true;
      }
      in_section = line == header;
      seen_section = seen_section || in_section;
    } else if (in_section && !done && line.rfind(std::string(key) + "=", 0) == 0) {
      out += entry + "\n";
      done = true;
      continue;
    }
    out += line + "\n";
  }
  // If the section was seen but nothing was written, it is the last one in the text, so the entry
  // can be appended without a header.
  if (!done) {
    if (!seen_section) out += header + "\n";
    out += entry + "\n";
  }
  return out;
}

PlatformResult<void> XdgDeepLinks::register_scheme(std::string_view scheme) {
  // A name passes only if url_scheme reads exactly that name back from "<name>:". The check comes
  // before either file is touched.
  if (url_scheme(std::string(scheme) + ":") != scheme) return unexpected("not a URL scheme: " + std::string(scheme));
  const auto data = xdg::data_home();
  const auto config = xdg::config_home();
  if (!data || !config) return unexpected(std::string("unknown path"));
  const std::string file = identifier_ + ".desktop";
  const std::vector<std::string> exec = {program_.string(), "%u"};
  const std::string content = "[Desktop Entry]\nType=Application\nName=" + product_name_ + "\nExec=" +
                              desktop_exec(exec) + "\nMimeType=x-scheme-handler/" + std::string(scheme) +
                              ";\nNoDisplay=true\n";
  // The entry is written before the list, so a failure here leaves mimeapps.list not pointing at
  // an entry that could not be written.
  if (auto r = write_whole_file(*data / "applications" / file, content); !r) return r;

  const auto list = *config / "mimeapps.list";
  std::string text;
  {
    // A missing list reads as empty text, from which set_ini_key builds the section. The inner
    // scope closes the file before it is written.
    std::ifstream in(list, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return write_whole_file(list, set_ini_key(text, "Default Applications", "x-scheme-handler/" + std::string(scheme), file));
}

void XdgDeepLinks::on_new_urls(std::function<void(std::vector<std::string>)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void XdgDeepLinks::handle_second_launch(std::span<const std::string> args) {
  auto link = link_in_args(args, schemes_);
  if (!link) return;
  // The listener is copied under the lock and called after its release, so it may call on_new_urls
  // itself without deadlocking on mutex_.
  std::function<void(std::vector<std::string>)> listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (listener) listener({std::move(*link)});
}

}  // namespace velnor::platform
