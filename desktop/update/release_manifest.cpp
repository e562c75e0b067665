/*
 * Turns the manifest text into a ReleaseManifest in one pass, stopping at the first thing that is
 * wrong. Each failure goes through invalid(), so the errors share one prefix and no half-filled
 * manifest gets out.
 */
#include "desktop/update/release_manifest.h"

#include "json/value.h"

namespace velnor::desktop {
namespace {

Result<ReleaseManifest, std::string> invalid(std::string what) {
  return unexpected("invalid release manifest: " + std::move(what));
}

}  // namespace

Result<ReleaseManifest, std::string> read_release_manifest(std::string_view text) {
  const auto doc = json::parse(text);
  if (!doc) return invalid(doc.error().text());
  if (!doc->is_object()) return invalid("not a JSON object");
  ReleaseManifest m;
  const json::Value* version = doc->find("version");
  if (version == nullptr || !version->is_string()) return invalid("no version text");
  m.version = version->as_string();
  // Absent and null notes both leave m.notes empty, while an empty string is kept as notes.
  if (const json::Value* notes = doc->find("notes"); notes != nullptr && !notes->is_null()) {
    if (!notes->is_string()) return invalid("the notes are not a text");
    m.notes = notes->as_string();
  }
  const json::Value* platforms = doc->find("platforms");
  if (platforms == nullptr || !platforms->is_object()) return invalid("no platforms object");
  // One faulty entry refuses the whole manifest, even when it belongs to a platform other than the
  // running one. An empty platforms object passes.
  for (const json::Member& entry : platforms->as_object()) {
    const json::Value* url = entry.value.find("url");
    const json::Value* signature = entry.value.find("signature");
    if (url == nullptr || !url->is_string() || signature == nullptr || !signature->is_string())
      return invalid("the package of " + entry.key + " lacks its url or signature text");
    // A key met twice keeps the later package.
    m.platforms.insert_or_assign(entry.key, ReleasePackage{url->as_string(), signature->as_string()});
  }
  return m;
}

}  // namespace velnor::desktop
