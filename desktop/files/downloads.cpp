/*
 * Saves Base64 data as a new file in the user's download folder and later opens or reveals it.
 * save_download records the path it wrote in SavedDownloads, and open_download and reveal_download
 * act only on a path found in that record, so a save must come first. Web links take a separate
 * way to the same opener and touch no record.
 */
#include "desktop/files/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/text.h"
#include "crypto/base64.h"
#include "desktop/files/file_names.h"
#include "desktop/files/new_files.h"
#include "platform/folders/known_folders.h"
#include "platform/opener/opener.h"

namespace velnor::desktop {
namespace {

// Writes every byte to the file just created; a failure removes it.
Result<void, std::string> fill_new_file(NewFile& file, std::span<const std::uint8_t> bytes) {
  // Takes the error number by value because closing and unlinking may overwrite errno before the
  // text is made.
  const auto failed = [&](int err) -> Result<void, std::string> {
    file.fd.reset();
    ::unlink(file.path.c_str());
    return unexpected(os_error_text(err));
  };
  std::size_t done = 0;
  // write may accept fewer bytes than asked: if 4096 of 10000 are taken, the next round offers the
  // remaining 5904 from offset 4096. Empty data skips the loop and leaves an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.fd.get(), bytes.data() + done, bytes.size() - done);
    // Interrupted before anything was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    done += static_cast<std::size_t>(n);
  }
  // close can be the first to report a failed write, so its result counts. Releasing the
  // descriptor first keeps the cleanup from closing it a second time.
  if (::close(file.fd.release()) != 0) return failed(errno);
  return {};
}

// Hands back the path held by the record, not the caller's text.
Result<std::filesystem::path, std::string> saved_path(const SavedDownloads& saved, std::string_view path) {
  auto found = saved.session_download(std::filesystem::path(path));
  if (!found) return unexpected(std::string(kNotASessionDownload));
  return std::move(*found);
}

}  // namespace

// Falls back from downloads to documents to home; only home's error can reach the caller.
Result<std::filesystem::path, std::string> download_folder(platform::KnownFolders& folders) {
  if (auto d = folders.downloads()) return std::move(*d);
  if (auto d = folders.documents()) return std::move(*d);
  return folders.home();
}

Result<std::string, std::string> save_download(platform::App& app, SavedDownloads& saved, std::string_view name,
                                               std::string_view data_b64) {
  // Decoding comes before any folder or file is made, so malformed data leaves nothing on disk.
  const auto bytes = crypto::base64_decode_checked(data_b64);
  if (!bytes) return unexpected(bytes.error().text());
  const std::string clean = sanitize_download_name(name);
  auto folder = download_folder(app.folders);
  if (!folder) return unexpected(std::move(folder).error());
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (ec) return unexpected(os_error_text(ec.value()));

  auto file = create_new_file(*folder, clean, 0666);
  if (!file) return unexpected(std::move(file).error());
  if (auto written = fill_new_file(*file, *bytes); !written) return unexpected(std::move(written).error());
  // Recorded only after the write and close succeeded, so a file that was removed on failure can't
  // be asked for later.
  saved.record_session_download(file->path);
  return file->path.string();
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

// Does no scheme test of its own; a direct caller answers for the URL it passes.
Result<void, std::string> open_in_browser(platform::App& app, std::string_view url) {
  if (auto r = app.opener.open_url(url); !r) return unexpected("couldn't open the browser: " + r.error());
  return {};
}

}  // namespace velnor::desktop
