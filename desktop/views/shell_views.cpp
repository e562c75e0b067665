/*
 * Answers the shell's fixed window chrome, filters a GIF list into results, passes the permalink
 * commands on to the link builders, and writes by hand the two records that drop a key when its
 * value is absent.
 */
#include "desktop/views/shell_views.h"

#include "core/permalinks.h"

namespace velnor::desktop {

void encode(json::Writer& w, const OidcLoginResult& v) {
  w.begin_object().key("accessToken").string(v.access_token).key("email").string(v.email);
  if (v.refresh_token) w.key("refreshToken").string(*v.refresh_token);
  if (v.expires_in) w.key("expiresIn").i64(*v.expires_in);
  w.end_object();
}

void encode(json::Writer& w, const LocationFix& v) {
  w.begin_object().key("latitude").f64(v.latitude).key("longitude").f64(v.longitude);
  w.key("accuracyM").f64(v.accuracy_m);
  if (v.heading_deg) w.key("headingDeg").f64(*v.heading_deg);
  if (v.speed_mps) w.key("speedMps").f64(*v.speed_mps);
  w.key("atMs").i64(v.at_ms).end_object();
}

WindowChrome desktop_info() { return WindowChrome{"windows", {}, {"minimize", "maximize", "close"}, "maximize"}; }

std::vector<GifResult> gif_results(const json::Value& gifs) {
  std::vector<GifResult> out;
  if (!gifs.is_array()) return out;
  // Returns a pointer into the entry itself, so it holds only while `gifs` does. A missing key and
  // a value that is not a string both give null.
  const auto text = [](const json::Value& entry, std::string_view key) -> const std::string* {
    const json::Value* v = entry.find(key);
    return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
  };
  for (const json::Value& entry : gifs.as_array()) {
    const std::string* id = text(entry, "id");
    const std::string* url = text(entry, "url");
    const std::string* preview = text(entry, "preview");
    // Only null rejects an entry: an empty "url" text still passes.
    if (id == nullptr || url == nullptr || preview == nullptr) continue;
    const std::string* title = text(entry, "title");
    out.push_back(GifResult{*id, *url, *preview, title != nullptr ? *title : std::string()});
  }
  return out;
}

std::string permalink_for(std::string_view conv, std::string_view host, std::string_view workspace,
                          const std::optional<std::string>& anchor) {
  // The anchor moves from last place to second here. The neighbouring texts share one type, so a
  // swapped pair would still compile.
  return message_permalink(conv, anchor, host, workspace);
}

std::string channel_permalink_for(std::string_view conv, std::string_view host, std::string_view workspace) {
  return channel_permalink(conv, host, workspace);
}

}  // namespace velnor::desktop
