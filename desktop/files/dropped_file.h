#pragma once
// Reading a file dropped on the window (or pasted) into an attachment record. The path comes from the
// interface, which only pages of our own bundle can drive.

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

/// The file's record; none when the path is not a regular file (a folder, for one); the system's text when
/// it cannot be read, or the size text when it is larger than kDroppedFileLimit.
Result<std::optional<DroppedFile>, std::string> read_dropped_file(const std::filesystem::path& path);

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::DroppedFile> {
  using T = velnor::desktop::DroppedFile;
  static constexpr std::string_view expecting = "struct DroppedFile";
  static constexpr json::Field<T> fields[] = {json::required<&T::name>("name"), json::required<&T::mime>("mime"),
                                              json::required<&T::bytes_b64>("bytesB64")};
};
