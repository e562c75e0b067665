#include "desktop/links/deep_links.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <utility>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "base/text.h"
#include "json/record.h"
#include "platform/deep_link/deep_links.h"
#include "platform/events/event_sink.h"

namespace velnor::desktop {
namespace {

constexpr std::array<std::string_view, 2> kRunningHosts = {kInviteLinkHost, kMessageLinkHost};
constexpr std::array<std::string_view, 1> kStartupHosts = {kMessageLinkHost};

// The launch links' delivery, held in the application's states so that it ends with the application: a quit
// during the delay stops the wait and joins the thread before the facilities it emits through go away.
struct StartupLinkDelivery {
  std::jthread thread;
};

void emit_accepted(platform::App& app, const std::vector<std::string>& urls, std::span<const std::string_view> hosts) {
  for (const std::string& url : urls) {
    if (auto link = accepted_link(url, hosts)) (void)app.events.emit(kOpenUrlEvent, json::to_text(*link));
  }
}

}  // namespace

std::optional<std::string> accepted_link(std::string_view url, std::span<const std::string_view> hosts) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  if (ascii_lower(parsed->scheme()) != kDeepLinkScheme || !parsed->has_authority()) return std::nullopt;
  const std::string_view host(parsed->encoded_host().data(), parsed->encoded_host().size());
  if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) return std::nullopt;
  boost::urls::url link(*parsed);
  link.set_scheme(kDeepLinkScheme);
  return std::string(link.buffer());
}

void on_open_url(platform::App& app, const std::vector<std::string>& urls) { emit_accepted(app, urls, kRunningHosts); }

std::jthread deep_link_startup_thread(platform::App& app, std::vector<std::string> links,
                                      std::chrono::milliseconds delay) {
  try {
    return std::jthread([&app, links = std::move(links), delay](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(mutex);
      wake.wait_for(lock, stop, delay, [] { return false; });
      if (stop.stop_requested()) return;
      emit_accepted(app, links, kStartupHosts);
    });
  } catch (const std::system_error&) {
    return {};  // no thread to be had: the launch's links are dropped, as every failure here is
  }
}

void start_deep_links(platform::App& app) {
  app.deep_links.on_new_urls([&app](std::vector<std::string> urls) { on_open_url(app, urls); });
  if (auto links = app.deep_links.current(); links && *links && !(*links)->empty())
    if (auto thread = deep_link_startup_thread(app, std::move(**links)); thread.joinable())
      app.state.manage(std::make_shared<StartupLinkDelivery>(StartupLinkDelivery{std::move(thread)}));
  (void)app.deep_links.register_scheme(kDeepLinkScheme);
}

}  // namespace velnor::desktop
