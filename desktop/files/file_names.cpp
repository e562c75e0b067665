/*
 * Turns names into ones fit to store and reads file types from their extensions, working on
 * strings alone without touching the disk. A proposed name is first cleaned down to one component;
 * create_new_file then splits a name once and asks fitted_name for it again with a rising number
 * until one is free. The MIME and batch-script lookups share file_extension, so they agree on what
 * counts as an extension. The only shared data is a constant table.
 */
#include "desktop/files/file_names.h"

#include <unicode/uchar.h>

#include <array>
#include <utility>

#include "base/text.h"

namespace velnor::desktop {
namespace {

// The last component of a path, with either separator.
std::string_view last_component(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Searched from the front by exact comparison with a lower-cased extension, so keys must be lower
// case and without the dot.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kMimeTypes{{
    {"png", "image/png"},        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},        {"webp", "image/webp"},      {"bmp", "image/bmp"},
    {"svg", "image/svg+xml"},    {"heic", "image/heic"},      {"heif", "image/heic"},
    {"avif", "image/avif"},      {"mp4", "video/mp4"},        {"mov", "video/quicktime"},
    {"webm", "video/webm"},      {"mp3", "audio/mpeg"},       {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},        {"pdf", "application/pdf"},  {"txt", "text/plain"},
    {"log", "text/plain"},       {"md", "text/plain"},        {"csv", "text/csv"},
    {"json", "application/json"}, {"zip", "application/zip"}, {"gz", "application/gzip"},
}};

// True when `name` holds nothing but dots and white space: "." and "..", and the like, which name the folder
// or its parent rather than a file of it.
bool only_dots_and_white_space(std::string_view name) {
  for (std::size_t pos = 0; pos < name.size();) {
    const auto c = next_scalar(name, pos);
    // Malformed bytes count as real content and answer false, while an empty name never enters the
    // loop and answers true.
    if (!c || (*c != U'.' && !is_unicode_white_space(*c))) return false;
  }
  return true;
}

// The longest prefix of well-formed UTF-8 `text` of at most `max_bytes` bytes that ends between two
// scalars.
std::string_view utf8_prefix_within(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The early return guarantees that text[end] exists. Stepping back over continuation bytes drops
  // a cut character whole: "aé" is 3 bytes, so a limit of 2 lands inside the "é" and gives "a".
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

bool is_format_char(char32_t c) noexcept { return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR; }

std::string sanitize_download_name(std::string_view proposed) {
  const std::string_view base = last_component(proposed);
  std::string kept;
  kept.reserve(base.size());
  for (std::size_t pos = 0; pos < base.size();) {
    const std::size_t from = pos;
    const auto c = next_scalar(base, pos);
    // Bytes that decode to no scalar fall through and are kept as they stand.
    if (c && (is_control_char(*c) || is_format_char(*c))) continue;
    kept.append(base.substr(from, pos - from));
  }
  // From here `name` is a view into `kept`, which must stay unchanged until the return copies it.
  std::string_view name = trim(kept);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  name = trim(name);
  return only_dots_and_white_space(name) ? std::string("attachment") : std::string(name);
}

// Stem and extension joined always give the name back, which fitted_name relies on for n = 0.
// "notes." splits into "notes" and ".".
NameParts split_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string fitted_name(const NameParts& parts, std::uint64_t n, std::size_t max_bytes) {
  const std::string suffix = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
  if (parts.stem.size() + suffix.size() + parts.extension.size() <= max_bytes)
    return parts.stem + suffix + parts.extension;
  // Strictly less, so the subtraction below leaves the stem at least one byte. With a limit of 12,
  // "report.pdf" and n = 1 need 14 bytes; 4 remain for the stem, giving "repo (1).pdf".
  if (suffix.size() + parts.extension.size() < max_bytes) {
    const std::string_view stem =
        utf8_prefix_within(parts.stem, max_bytes - suffix.size() - parts.extension.size());
    if (!stem.empty()) return std::string(stem) + suffix + parts.extension;
  }
  // An extension too long to keep: the whole name is shortened, the copy's number after it.
  const std::string whole = parts.stem + parts.extension;
  // The comparison keeps the unsigned subtraction from wrapping when the suffix fills the limit.
  return std::string(utf8_prefix_within(whole, max_bytes > suffix.size() ? max_bytes - suffix.size() : 0)) + suffix;
}

std::optional<std::string_view> file_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view mime_type_for(std::string_view name) {
  const auto ext = file_extension(name);
  if (ext && is_valid_utf8(*ext)) {
    const std::string lower = ascii_lower(*ext);
    for (const auto& [e, mime] : kMimeTypes)
      if (e == lower) return mime;
  }
  return "application/octet-stream";
}

bool is_batch_script(std::string_view path) {
  // Folders are cut off first, so the dot in "tools.bat/run" does not count.
  const auto ext = file_extension(last_component(path));
  if (!ext || ext->size() != 3) return false;
  const std::string lower = ascii_lower(*ext);
  return lower == "bat" || lower == "cmd";
}

}  // namespace velnor::desktop
