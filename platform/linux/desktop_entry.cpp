/*
 * Builds the Exec value of a desktop entry and replaces small files as a whole. An argument passes
 * two layers, the Exec quoting first and the file format's string escapes second, since a reader
 * undoes them in the opposite order.
 */
#include "platform/linux/desktop_entry.h"

#include <fstream>
#include <system_error>

#include "base/gcc_false_alarm.h"

namespace velnor::platform {
namespace {

std::string exec_quoted(std::string_view arg) {
  std::string out = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The string escapes of a desktop entry value, and "%" doubled so no argument reads as a field code.
std::string escaped(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '%': out += "%%"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Goes by shape alone: two characters of which the first is a percent sign.
bool is_field_code(std::string_view arg) { return arg.size() == 2 && arg[0] == '%'; }

}  // namespace

std::string desktop_exec(std::span<const std::string> args) {
  std::string out;
  for (const auto& arg : args) {
    if (!out.empty()) out.push_back(' ');
    // For the argument a$b, quoting gives "a\$b" and escaping then doubles the backslash: "a\\$b".
    // An argument 50% ends as "50%%".
    out += is_field_code(arg) ? arg : escaped(exec_quoted(arg));
  }
  return out;
}

PlatformResult<void> write_whole_file(const std::filesystem::path& path, std::string_view content) {
  std::error_code ec;
  // Creates every missing folder on the way; a folder that already exists is no error.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return unexpected(ec.message());
  // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Wrestrict")
  const auto temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
  VELNOR_GCC_FALSE_ALARM_END
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) return unexpected("cannot write " + temp.string());
  }
  // The temporary file lies in the target's own folder, so the rename stays within one file system
  // and swaps the content in one step: a reader finds the old file or the new one, not a
  // half-written one.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return unexpected("cannot write " + path.string());
  }
  return {};
}

}  // namespace velnor::platform
