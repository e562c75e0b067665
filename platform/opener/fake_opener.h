#pragma once
// Recording opener for tests: keeps every request in order and fails on demand. Thread-safe.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/opener/opener.h"

namespace velnor::platform {

class FakeOpener final : public Opener {
 public:
  PlatformResult<void> open_url(std::string_view url) override;
  PlatformResult<void> open_path(const std::filesystem::path& path) override;
  PlatformResult<void> reveal_path(const std::filesystem::path& path) override;

  struct Request {
    std::string action;  // "open_url", "open_path" or "reveal_path"
    std::string target;
    friend bool operator==(const Request&, const Request&) = default;
  };
  std::vector<Request> requests() const;
  /// Every later request fails with `error` (and is still recorded).
  void fail_with(std::optional<std::string> error);

 private:
  PlatformResult<void> record(const char* action, std::string target);
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::optional<std::string> fault_;
};

}  // namespace velnor::platform
