#include "desktop/files/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/text.h"
#include "crypto/base64.h"
#include "desktop/files/file_names.h"
#include "platform/folders/known_folders.h"
#include "platform/opener/opener.h"

namespace velnor::desktop {
namespace {

enum class Created { yes, taken };

// Creates `path` for writing, exclusively and without following a link at its last component, and writes
// every byte. A name that exists in any form is `taken`.
Result<Created, std::string> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return Created::taken;
    return unexpected(os_error_text(errno));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return unexpected(os_error_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    return unexpected(os_error_text(err));
  }
  return Created::yes;
}

// The longest file name `folder` takes, in bytes, as its file system says; the usual limit when it
// does not.
std::size_t name_max_bytes(const std::filesystem::path& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : kDefaultNameMaxBytes;
}

Result<std::filesystem::path, std::string> saved_path(const SavedDownloads& saved, std::string_view path) {
  auto found = saved.session_download(std::filesystem::path(path));
  if (!found) return unexpected(std::string(kNotASessionDownload));
  return std::move(*found);
}

}  // namespace

Result<std::filesystem::path, std::string> download_folder(platform::KnownFolders& folders) {
  if (auto d = folders.downloads()) return std::move(*d);
  if (auto d = folders.documents()) return std::move(*d);
  return folders.home();
}

Result<std::string, std::string> save_download(platform::App& app, SavedDownloads& saved, std::string_view name,
                                               std::string_view data_b64) {
  const auto bytes = crypto::base64_decode_checked(data_b64);
  if (!bytes) return unexpected(bytes.error().text());
  const std::string clean = sanitize_download_name(name);
  auto folder = download_folder(app.folders);
  if (!folder) return unexpected(std::move(folder).error());
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (ec) return unexpected(os_error_text(ec.value()));

  // A name longer than the folder takes is shortened to fit, as each numbered copy's name is.
  const NameParts parts = split_name(clean);
  const std::size_t max_bytes = name_max_bytes(*folder);
  std::filesystem::path candidate = *folder / fitted_name(parts, 0, max_bytes);
  for (std::uint64_t n = 1;; ++n) {
    auto created = write_new_file(candidate, *bytes);
    if (!created) return unexpected(std::move(created).error());
    if (*created == Created::yes) break;
    candidate = *folder / fitted_name(parts, n, max_bytes);
  }
  saved.record_session_download(candidate);
  return candidate.string();
}

Result<void, std::string> open_download(platform::App& app, const SavedDownloads& saved, std::string_view path) {
  auto target = saved_path(saved, path);
  if (!target) return unexpected(std::move(target).error());
  if (auto r = app.opener.open_path(*target); !r) return unexpected("couldn't open the file: " + r.error());
  return {};
}

Result<void, std::string> reveal_download(platform::App& app, const SavedDownloads& saved, std::string_view path) {
  auto target = saved_path(saved, path);
  if (!target) return unexpected(std::move(target).error());
  if (auto r = app.opener.reveal_path(*target); !r)
    return unexpected("couldn't show the file in its folder: " + r.error());
  return {};
}

Result<void, std::string> open_url(platform::App& app, std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return unexpected(std::string("refusing to open a non-http(s) URL"));
  return open_in_browser(app, url);
}

Result<void, std::string> open_in_browser(platform::App& app, std::string_view url) {
  if (auto r = app.opener.open_url(url); !r) return unexpected("couldn't open the browser: " + r.error());
  return {};
}

}  // namespace velnor::desktop
