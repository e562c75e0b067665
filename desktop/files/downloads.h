#pragma once
// Saving the downloads the interface hands over, and opening or revealing only the files saved in this
// run. Failures are the texts the interface shows.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/files/saved_downloads.h"
#include "platform/app/app.h"

namespace velnor::desktop {

inline constexpr std::string_view kNotASessionDownload = "not a file this session downloaded";

/// The folder downloads go to: Downloads, else Documents, else home; else the folders' "unknown path".
Result<std::filesystem::path, std::string> download_folder(platform::KnownFolders& folders);

/// Decodes `data_b64` (the decoder's text when it is not canonical Base64), cleans `name`
/// (sanitize_download_name) and writes the bytes to a new file of the download folder, created exclusively
/// and never through a link: when the name is taken (by a file, a folder or a link, dangling or not), the
/// next " (n)" name is tried. The file is recorded in `saved` and its full path returned. A failed write
/// removes what it created and records nothing. Failed file-system steps answer os_error_text.
Result<std::string, std::string> save_download(platform::App& app, SavedDownloads& saved, std::string_view name,
                                               std::string_view data_b64);

/// Opens a file saved in this run with its default program.
Result<void, std::string> open_download(platform::App& app, const SavedDownloads& saved, std::string_view path);
/// Shows a file saved in this run selected in its folder.
Result<void, std::string> reveal_download(platform::App& app, const SavedDownloads& saved, std::string_view path);

/// Opens an http or https address (the prefix compared byte for byte) in the default browser.
Result<void, std::string> open_url(platform::App& app, std::string_view url);
/// Opens any address in the default browser.
Result<void, std::string> open_in_browser(platform::App& app, std::string_view url);

}  // namespace velnor::desktop
