/*
 * Builds link texts by plain appending. Message and channel links share one builder that picks the
 * long or short form by whether a host remains after trimming, while invitation links carry only
 * the token.
 */
#include "core/permalinks.h"

#include "base/text.h"

namespace velnor {
namespace {

/// "velnor://" then either "msg/" (no host) or "host/workspace/<kind>/", then the conversation id.
std::string link_to(std::string_view kind, std::string_view conv, std::string_view host,
                    std::string_view workspace_id) {
  const std::string_view trimmed_host = trim(host);
  std::string out(kPermalinkScheme);
  // The short form ignores kind as well as workspace, so a channel link and an anchorless message
  // link come out the same.
  if (trimmed_host.empty()) {
    out.append("msg/");
  } else {
    out.append(trimmed_host);
    out.push_back('/');
    out.append(permalink_workspace(workspace_id));
    out.push_back('/');
    out.append(kind);
    out.push_back('/');
  }
  out.append(conv);
  return out;
}

}  // namespace

std::string permalink_workspace(std::string_view workspace_id) {
  const std::string_view ws = trim(workspace_id);
  return std::string(ws.empty() ? kDefaultPermalinkWorkspace : ws);
}

std::string message_permalink(std::string_view conv, const std::optional<std::string>& anchor, std::string_view host,
                              std::string_view workspace_id) {
  std::string out = link_to("msg", conv, host, workspace_id);
  if (anchor && !anchor->empty()) {
    out.push_back('/');
    out.append(*anchor);
  }
  return out;
}

std::string channel_permalink(std::string_view conv, std::string_view host, std::string_view workspace_id) {
  return link_to("channel", conv, host, workspace_id);
}

std::string invite_permalink(std::string_view token) {
  std::string out(kPermalinkScheme);
  out.append("invite/");
  out.append(token);
  return out;
}

}  // namespace velnor
