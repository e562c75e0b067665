#pragma once
// Reading a file dropped on the window (or pasted) into an attachment record. No command of the page
// reaches it with a path of the page's choosing (a script in the page would read any file of the user's);
// the clipboard's file list, always empty on this platform, answers its records.
//
// The file is looked at before anything is opened, so that a folder, a device or a pipe is never opened;
// then it is opened once (non-blocking, close-on-exec), checked on the descriptor to be the regular file
// that was looked at and within the limit, and read up to one byte past the limit, so that a file that is
// replaced or grows meanwhile never makes the read block, follow something else or run without a bound.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "json/record.h"

namespace velnor::desktop {

/// The largest file read for attaching (25 MiB; exactly this size is accepted).
inline constexpr std::uint64_t kDroppedFileLimit = 26'214'400;

struct DroppedFile {
  std::string name;       // the last path component, or "file" when there is none or it is not UTF-8
  std::string mime;       // by the file name's extension (mime_type_for)
  std::string bytes_b64;  // standard Base64 with padding
};

/// The name a dropped file is shown under.
std::string dropped_file_name(const std::filesystem::path& path);

/// "\"{name}\" is larger than the 25 MB attachment limit".
std::string too_large_to_attach(const std::filesystem::path& path);

/// The regular file a path named when it was looked at.
struct LookedAtFile {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

/// Looks at `path`, following links, without opening it: none when it is not a regular file; the system's
/// text (os_error_text) when it cannot be looked at (EINVAL's for a path with a NUL in it); the size text
/// when it is over `limit`.
Result<std::optional<LookedAtFile>, std::string> look_at_dropped_file(
    const std::filesystem::path& path, std::uint64_t limit = kDroppedFileLimit);

/// Opens the file `path` named when it was looked at and reads it into its record. "\"{name}\" changed
/// before it could be read" when `path` now names anything else; the size text when the open file, or what
/// is read of it, is over `limit`; the system's text when opening or reading fails.
Result<DroppedFile, std::string> read_looked_at_file(const std::filesystem::path& path,
                                                     const LookedAtFile& looked,
                                                     std::uint64_t limit = kDroppedFileLimit);

/// Both steps: the file's record; none when the path is not a regular file (a folder, for one).
Result<std::optional<DroppedFile>, std::string> read_dropped_file(const std::filesystem::path& path);

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::DroppedFile> {
  using T = velnor::desktop::DroppedFile;
  static constexpr std::string_view expecting = "struct DroppedFile";
  static constexpr json::Field<T> fields[] = {json::required<&T::name>("name"), json::required<&T::mime>("mime"),
                                              json::required<&T::bytes_b64>("bytesB64")};
};
