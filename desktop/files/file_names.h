#pragma once
// Names of the files the shell saves and reads: cleaning a proposed download name, the numbered names of
// further copies, extensions, MIME types and batch scripts. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velnor::desktop {

/// The name a download is saved under: only what follows the last "/" or "\", without control characters
/// (U+0000–001F, U+007F–009F) and format characters (is_format_char), trimmed of white space, without
/// leading dots, trimmed again; "attachment" when nothing is left but dots and white space (". .." would
/// otherwise clean to "..").
std::string sanitize_download_name(std::string_view proposed);

/// Whether `c` is a format character (Unicode's general category Cf): the bidirectional controls, the
/// zero-width characters, the soft hyphen and the like, with which a sender's name can read otherwise than
/// it is ("photo_<U+202E>gnp.exe" reads "photo_exe.png").
bool is_format_char(char32_t c) noexcept;

/// A name split at its last dot: the extension keeps the dot; a name without a dot, or whose last dot is
/// its first character, has none.
struct NameParts {
  std::string stem;
  std::string extension;
};
NameParts split_name(std::string_view name);

/// The longest file name, in bytes, of a folder that does not say (the usual Linux file systems' limit).
inline constexpr std::size_t kDefaultNameMaxBytes = 255;

/// The name of the first copy (n = 0, the name itself) or of the n-th further one ("report (1).pdf",
/// "archive.tar (2).gz", ".env (1)"), at most `max_bytes` long: a stem too long for the folder is
/// shortened at a whole UTF-8 character, keeping the copy's number and the extension; when those leave
/// the stem no character, the name and its extension are shortened as one.
std::string fitted_name(const NameParts& parts, std::uint64_t n, std::size_t max_bytes);

/// The part of a file name after its last dot, or none (no dot, or a name that starts with its only dot).
std::optional<std::string_view> file_extension(std::string_view name);

/// The MIME type of a file name by its extension, compared lower-cased in ASCII;
/// "application/octet-stream" when the table has none.
std::string_view mime_type_for(std::string_view name);

/// True when the path's extension is "bat" or "cmd" in any ASCII letter case.
bool is_batch_script(std::string_view path);

}  // namespace velnor::desktop
