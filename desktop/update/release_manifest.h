#pragma once
// The release manifest that the updater's endpoint serves, one JSON object:
//
//   {"version": "1.4.0", "notes": "…" or null,
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<base64 of the minisign signature file>"}}}
//
// "notes" may be absent (no notes); members other than these are ignored.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velnor::desktop {

struct ReleasePackage {
  std::string url;
  std::string signature;
};

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::map<std::string, ReleasePackage, std::less<>> platforms;
};

/// The manifest of `text`; otherwise "invalid release manifest: " and what is wrong.
Result<ReleaseManifest, std::string> read_release_manifest(std::string_view text);

}  // namespace velnor::desktop
