#include "platform/ipc/bridge.h"

namespace velnor::platform {

std::string bundle_url(std::string_view relative) {
  std::string url;
  url.append(kBundleScheme).append("://").append(kBundleHost).append("/");
  url.append(relative);
  return url;
}

bool is_bundle_page(std::string_view page_url) noexcept {
  const auto eat = [&](std::string_view part) {
    if (page_url.substr(0, part.size()) != part) return false;
    page_url.remove_prefix(part.size());
    return true;
  };
  if (!eat(kBundleScheme) || !eat("://") || !eat(kBundleHost)) return false;
  return page_url.empty() || page_url.front() == '/' || page_url.front() == '?' || page_url.front() == '#';
}

std::string command_not_found(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return text;
}

void deliver_invoke(const InvokeHandler& handler, Invoke invoke) {
  if (!is_bundle_page(invoke.page_url)) {
    invoke.reply.reject(std::string(kForeignPageText));
    return;
  }
  if (!handler || !handler(invoke)) invoke.reply.reject(command_not_found(invoke.command));
}

}  // namespace velnor::platform
